/*
 * Gives a dialog its frame, caption and controls from a stored form layout, and shows a message
 * box that blocks its caller.
 */
#include "station/shell/station_dialog.h"

#include <QDialog>
#include <QMessageBox>

namespace txw {

FormWidgets buildStationDialog(QDialog& dialog, const QString& formName) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint);
    const FormLayout layout = loadFormLayout(formName);
    dialog.setWindowTitle(layout.caption);
    FormWidgets widgets = buildForm(layout, &dialog);
    // Pinned after buildForm, because the size the dialog has at this point is the one it keeps.
    dialog.setFixedSize(dialog.size());
    return widgets;
}

void showOperatorMessage(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace txw
