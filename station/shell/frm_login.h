// frmLogin, the login that guards the tray menu's "FM Set": the operator enters the configured
// user name and password; the dialog only answers whether the login succeeded. The owner
// creates it for one showing, reads LoginSucceeded once it is hidden and discards it.
#pragma once

#include <QDialog>

#include "station/shell/form_builder.h"

class QLineEdit;

namespace txw {

class SettingsStore;

class frmLogin : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog from its stored layout with the configured user name filled in.
    frmLogin(SettingsStore& store, QWidget* owner);

    // The result of the last attempt; false at creation.
    bool LoginSucceeded = false;

    // Esc, "Cancel" and the close box: no success, the dialog is hidden.
    void reject() override;

    FormWidgets& widgets() { return widgets_; }

signals:
    // Every check of a user name and password ("OK"), with the name typed and the result.
    void attempted(const QString& user, bool succeeded);

private:
    void cmdOK_Click();
    void retryPassword();

    SettingsStore& store_;
    FormWidgets widgets_;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
};

}  // namespace txw
