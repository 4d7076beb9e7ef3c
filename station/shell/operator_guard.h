// The window's side of the operator session: asks the session before a guarded action, opens
// the login when nobody is logged in (and goes on after a successful one), says plainly when
// the role does not allow the action, and shows who is logged in (the tray tip, "Log &out").
// With no account at all it lets everything through without a word.
#pragma once

#include "station/core/operator_access.h"
#include "station/setpoints/set_confirmation.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QAction;

namespace txw {

class Form1;
class Station;

inline constexpr const char* kTrayToolTip = "Vesk FM Status";

class OperatorGuard : public QObject {
    Q_OBJECT
public:
    OperatorGuard(Form1& window, Station& station);
    ~OperatorGuard() override;

    // True when the action may go on now; asks for a login first when nobody is logged in.
    // A refusal has been told to the operator; the caller then does nothing.
    bool permit(OperatorAction action);
    // The login dialog; true after a successful login, which begins the session.
    bool logIn();
    void logOut();

    // Asks before a SET when the settings say so (or the panel holds values nobody chose);
    // true when the SET may go out.
    bool confirmSet(const SetpointInput& panel, const SetpointFlags& builtIn);

    QAction* logOutItem() const { return logOut_; }
    // How the login dialog waits after repeated failures (a timer unless a test replaces it).
    void setLoginWaitRunner(std::function<void(int ms, std::function<void()> then)> runner) {
        waitRunner_ = std::move(runner);
    }

signals:
    void attempted(const QString& user, bool succeeded);
    void locked(const QString& user, int failuresInRow, int nextWaitMs);

private:
    void refresh();

    Form1& window_;
    Station& station_;
    QPointer<QAction> logOut_;
    QTimer idleCheck_;
    std::function<void(int ms, std::function<void()> then)> waitRunner_;
};

}  // namespace txw
