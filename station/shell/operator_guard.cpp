/*
 * Decides whether an operator's action may go on, by asking the station's session and, where
 * needed, running a modal login or a confirmation. Control goes down through permit() to logIn(),
 * which begins the session; news of the session comes back through its changed callback, which
 * refresh() turns into the tray tip and the menu item. The guard keeps references to the window
 * and the station, so both must outlive it.
 */
#include "station/shell/operator_guard.h"

#include "station/core/operator_session.h"
#include "station/live/station.h"
#include "station/shell/form1.h"
#include "station/shell/frm_login.h"
#include "station/shell/set_confirm_dialog.h"

#include <QAction>

namespace txw {
namespace {

constexpr int kIdleCheckMs = 30000;  // the tray tip follows a session that ran idle within this

}  // namespace

OperatorGuard::OperatorGuard(Form1& window, Station& station) : QObject(&window), window_(window), station_(station) {
    idleCheck_.setInterval(kIdleCheckMs);
    connect(&idleCheck_, &QTimer::timeout, this, [this] { station_.session().active(); });
    station_.session().changed = [this] { refresh(); };
}

// The callback captures this guard, and the session belongs to the station, so it is cleared
// before the guard is gone.
OperatorGuard::~OperatorGuard() { station_.session().changed = {}; }

bool OperatorGuard::permit(OperatorAction action) {
    OperatorSession& session = station_.session();
    Access access = session.check(action);
    if (access == Access::LoginAsked) {
        if (!logIn()) return false;
        // A login does not settle the matter: the new operator's role may still refuse the action,
        // so the session is asked again.
        access = session.check(action);
    }
    if (access == Access::Refused) {
        const auto op = session.active();
        // If no operator is active by now, the refusal is worded for the View role.
        window_.messageBox(refusalText(op ? op->role : OperatorRole::View, action), QStringLiteral("Login"));
        return false;
    }
    return access == Access::Allowed;
}

bool OperatorGuard::logIn() {
    OperatorSession& session = station_.session();
    frmLogin login(station_.store(), &window_, &session);
    if (waitRunner_) login.setWaitRunner(waitRunner_);
    // A failure is said at once; a success once the session has begun, so that its event
    // carries the new operator's role.
    connect(&login, &frmLogin::attempted, this, [this](const QString& user, bool ok) {
        if (!ok) emit attempted(user, false);
    });
    connect(&login, &frmLogin::locked, this, &OperatorGuard::locked);
    login.exec();
    // The role is tested as well because begin() below dereferences it.
    if (!login.LoginSucceeded || !login.role()) return false;
    session.begin(login.userName(), *login.role());
    emit attempted(login.userName(), true);
    return true;
}

void OperatorGuard::logOut() { station_.session().end(); }

bool OperatorGuard::confirmSet(const SetpointInput& panel, const SetpointFlags& builtIn) {
    bool anyBuiltIn = false;
    for (bool b : builtIn) anyBuiltIn = anyBuiltIn || b;
    // When no question is called for, the SET counts as confirmed. One value marked in builtIn is
    // enough to set anyBuiltIn.
    if (!confirmBeforeSet(confirmSetSetting(station_.store()), station_.session().accountsExist(), anyBuiltIn))
        return true;
    SetConfirmDialog dialog(confirmationRows(station_.status(), panel, builtIn), &window_);
    return dialog.exec() == QDialog::Accepted;
}

void OperatorGuard::refresh() {
    const auto op = station_.session().active();
    QString tip = QString::fromLatin1(kTrayToolTip);
    if (op) {
        tip += QStringLiteral("\nOperator: %1 (%2) since %3")
                   .arg(op->name, roleName(op->role), op->since.toLocalTime().toString(QStringLiteral("HH:mm")));
        if (!logOut_) {
            // Added at the first login only: a station without accounts keeps its menu as it was.
            logOut_ = window_.addTrayItem(tr("Log &out"));
            connect(logOut_, &QAction::triggered, this, &OperatorGuard::logOut);
        }
        idleCheck_.start();
    } else {
        idleCheck_.stop();
    }
    // The item is hidden, not removed, after a logout, so a later login shows it again with its
    // connection intact.
    if (logOut_) logOut_->setVisible(op.has_value());
    window_.trayIcon().setToolTip(tip);
}

}  // namespace txw
