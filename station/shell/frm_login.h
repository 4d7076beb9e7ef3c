// frmLogin, the login of "FM Set" and of the guarded actions: the operator enters an account's
// name and password; the dialog only answers whether the login succeeded (and with which role).
// The owner creates it for one showing, reads LoginSucceeded once it is hidden and discards it.
// Given the operator session, it fills in the last operator's name and makes an account's
// attempts wait after repeated failures.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

#include "station/core/operator_access.h"
#include "station/shell/form_builder.h"

class QLineEdit;

namespace txw {

class OperatorSession;
class SettingsStore;

// "No login is configured for FM Set. ..." (title "Login").
extern const QString kLoginNotConfiguredText;

class frmLogin : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog from its stored layout with the last operator's name (or the login of
    // the settings) filled in.
    frmLogin(SettingsStore& store, QWidget* owner, OperatorSession* session = nullptr);

    // The result of the last attempt; false at creation.
    bool LoginSucceeded = false;
    // The name and role of the successful login.
    QString userName() const;
    std::optional<OperatorRole> role() const { return role_; }

    // How a throttled attempt waits before it is checked (a single-shot timer unless replaced).
    using WaitRunner = std::function<void(int ms, std::function<void()> then)>;
    void setWaitRunner(WaitRunner runner) { waitRunner_ = std::move(runner); }

    // Esc, "Cancel" and the close box: no success, the dialog is hidden.
    void reject() override;

    FormWidgets& widgets() { return widgets_; }

signals:
    // Every check of a user name and password ("OK"), with the name typed and the result.
    void attempted(const QString& user, bool succeeded);
    // The failure in a row at which an account counts as locked (its waits grow from here).
    void locked(const QString& user, int failuresInRow, int nextWaitMs);

private:
    void cmdOK_Click();
    void checkAttempt();
    void retryPassword();

    SettingsStore& store_;
    OperatorSession* session_ = nullptr;
    std::optional<OperatorRole> role_;
    WaitRunner waitRunner_;
    bool waiting_ = false;
    FormWidgets widgets_;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
};

}  // namespace txw
