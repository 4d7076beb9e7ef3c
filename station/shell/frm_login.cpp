/*
 * Runs one login dialog, from filling in a user name to a yes or no with a role. A click on "OK"
 * asks the session's throttle how long the name must wait, then checkAttempt, at once or after
 * that wait, tests the password against the accounts in the settings. A success closes the dialog;
 * a failure is recorded, signalled and leaves it open for another try. Without a session there is
 * no waiting and no counting.
 */
#include "station/shell/frm_login.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "station/core/login_credentials.h"
#include "station/core/operator_accounts.h"
#include "station/core/operator_session.h"
#include "station/core/station_error.h"
#include "station/shell/station_dialog.h"

namespace txw {
namespace {

const QString kTitle = QStringLiteral("Login");
const QString kWrongText = QStringLiteral("Invalid Password, try again!");

}  // namespace

const QString kLoginNotConfiguredText =
    QStringLiteral("No login is configured for FM Set. An administrator sets one with txwatch-passwd.");

// The text box pointers are looked up in widgets_, so widgets_ must stay declared before them in
// the class: members are initialised in declaration order.
frmLogin::frmLogin(SettingsStore& store, QWidget* owner, OperatorSession* session)
    : QDialog(owner),
      store_(store),
      session_(session),
      widgets_(buildStationDialog(*this, QStringLiteral("frmLogin"))),
      txtUserName(widgets_.get<QLineEdit>("txtUserName")),
      txtPassword(widgets_.get<QLineEdit>("txtPassword")) {
    auto* cmdOK = widgets_.get<QPushButton>("cmdOK");
    auto* cmdCancel = widgets_.get<QPushButton>("cmdCancel");
    // Enter presses "OK" unless the operator has moved the focus onto "Cancel".
    cmdOK->setAutoDefault(true);
    // makeWidget turned auto-default off for command buttons, so it has to be turned on here for
    // both.
    cmdCancel->setAutoDefault(true);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::reject);
    // The dialog is the timer's context object, so a wait still running when the dialog is
    // destroyed is dropped. A replacement runner must take the same care, because the callback
    // uses the dialog.
    waitRunner_ = [this](int ms, std::function<void()> then) { QTimer::singleShot(ms, this, std::move(then)); };
    // The session's last operator comes first, then the login in the settings; with neither, the
    // field keeps its initial text.
    if (session_ && !session_->lastUser().isEmpty())
        txtUserName->setText(session_->lastUser());
    else if (const auto user = configuredUser(store_))
        txtUserName->setText(QString::fromStdString(*user));
}

QString frmLogin::userName() const { return txtUserName->text(); }

void frmLogin::reject() {
    LoginSucceeded = false;
    QDialog::reject();
}

// Starts one attempt. While a wait is running, further clicks are ignored, so a wait ends in one
// check at most.
void frmLogin::cmdOK_Click() {
    if (waiting_) return;
    const int wait = session_ ? session_->throttle().waitMs(txtUserName->text()) : 0;
    if (wait <= 0) {
        checkAttempt();
        return;
    }
    // After repeated failures the attempt is checked only once its wait is over.
    waiting_ = true;
    widgets_.get<QPushButton>("cmdOK")->setEnabled(false);
    // The flag and the button are restored before the check, so the next attempt can start after a
    // failure. If the dialog was cancelled during the wait it is no longer visible, and nothing is
    // checked.
    waitRunner_(wait, [this] {
        waiting_ = false;
        widgets_.get<QPushButton>("cmdOK")->setEnabled(true);
        if (isVisible()) checkAttempt();
    });
}

void frmLogin::checkAttempt() {
    const QString user = txtUserName->text();
    std::optional<OperatorRole> role;
    try {
        // Built anew for each attempt from the settings store. A StationError ends the attempt
        // without a signal or a recorded failure, and the dialog stays open.
        const OperatorAccounts accounts(store_);
        if (!accounts.any()) {
            // No attempt can succeed until an administrator sets a login.
            showOperatorMessage(this, kTitle, kLoginNotConfiguredText);
            reject();
            return;
        }
        role = accounts.check(user, txtPassword->text());
    } catch (const StationError& e) {
        showOperatorMessage(this, kTitle, QStringLiteral("Error : ") + QString::fromStdString(e.description()));
        return;
    }
    if (role) {
        if (session_) session_->throttle().recordSuccess(user);
        // Role and result are set before the signal and before accept(), so a listener or the
        // owner finds them in place.
        role_ = role;
        LoginSucceeded = true;
        emit attempted(user, true);
        accept();
        return;
    }
    emit attempted(user, false);
    if (session_) {
        const int failures = session_->throttle().recordFailure(user);
        // Tests for equality, so further failures beyond the limit do not repeat the signal. The
        // wait is asked for after this failure was recorded.
        if (failures == kLoginLockedAt) emit locked(user, failures, session_->throttle().waitMs(user));
    }
    showOperatorMessage(this, kTitle, kWrongText);
    retryPassword();
}

void frmLogin::retryPassword() {
    // The text stays, wholly selected, so that typing replaces it.
    txtPassword->setFocus(Qt::OtherFocusReason);
    txtPassword->selectAll();
}

}  // namespace txw
