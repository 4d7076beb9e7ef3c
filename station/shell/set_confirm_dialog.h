// The question before a SET: a table of the set-points with the transmitter's reading now, the
// value that will be sent and a mark on the ones that change; a value nobody chose is said in
// red. "Send" and "Cancel"; Cancel is the default, so Enter or Esc sends nothing.
#pragma once

#include "station/setpoints/set_confirmation.h"

#include <QDialog>

#include <vector>

class QPushButton;

namespace txw {

inline constexpr const char* kConfirmSetTitle = "Confirm SET";

class SetConfirmDialog : public QDialog {
    Q_OBJECT
public:
    SetConfirmDialog(const std::vector<ConfirmRow>& rows, QWidget* parent = nullptr);

    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QPushButton* send_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace txw
