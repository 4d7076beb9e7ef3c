// What the station's two dialogs share: a window with a fixed dialog border, a close box and
// no minimise or maximise button, built from its stored layout; and the operator's message box.
#pragma once

#include <QString>

#include "station/shell/form_builder.h"

class QDialog;
class QWidget;

namespace txw {

// Builds the controls of ":/forms/<formName>.json" into `dialog`, takes its caption and fixes
// the client size. Qt centres a dialog on its owner window when it is shown.
FormWidgets buildStationDialog(QDialog& dialog, const QString& formName);

// A modal message box with an OK button and no icon; returns once the operator has answered.
void showOperatorMessage(QWidget* parent, const QString& title, const QString& text);

}  // namespace txw
