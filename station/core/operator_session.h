// The operator session: who is logged in at the station, with which role and since when, and
// the one place that answers "may the operator do this now". The window shows it and asks it;
// the journal asks it who the operator is. The session ends by itself after `idleMinutes`
// without a guarded action, and with "Log out". The clock is injected for the tests.
#pragma once

#include "station/core/desktop_user.h"

#include "station/core/operator_access.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace txw {

class SettingsStore;

// Who the operator is, for whoever records what was done: the logged-in operator and role, or
// (without accounts) the desktop user's name and no role.
struct OperatorIdentity {
    QString user;
    std::optional<OperatorRole> role;
};

// The small interface the journal and the exporters may be given.
class OperatorSource {
public:
    virtual ~OperatorSource() = default;
    virtual OperatorIdentity currentOperator() const = 0;
};

inline constexpr int kDefaultSessionMinutes = 10;

// [Control] SessionMinutes (whole minutes, at least 1; default 10) and ConfirmSet (default auto).
// A text that is no such number gives the default.
int parseSessionMinutes(const QString& text);
int sessionMinutesSetting(const SettingsStore& store);
ConfirmSet confirmSetSetting(const SettingsStore& store);

// Failed logins in a row, per account name typed (known or not, so that the waits say nothing
// about which names exist). A success resets the name's count.
class LoginThrottle {
public:
    int failuresInRow(const QString& name) const { return failures_.value(name, 0); }
    // How long the next attempt for `name` waits before it is checked.
    int waitMs(const QString& name) const { return loginWaitMs(failuresInRow(name)); }
    // Returns the failures in a row, this one included.
    int recordFailure(const QString& name) { return ++failures_[name]; }
    void recordSuccess(const QString& name) { failures_.remove(name); }

private:
    QHash<QString, int> failures_;
};

class OperatorSession : public OperatorSource {
public:
    using Clock = std::function<QDateTime()>;
    struct Operator {
        QString name;
        OperatorRole role = OperatorRole::View;
        QDateTime since;
    };

    // `accountsExist` is asked at every check (accounts added meanwhile count at once).
    explicit OperatorSession(std::function<bool()> accountsExist, Clock clock = {});

    void setIdleMinutes(int minutes) { idleMinutes_ = minutes > 0 ? minutes : kDefaultSessionMinutes; }
    int idleMinutes() const { return idleMinutes_; }

    void begin(const QString& name, OperatorRole role);
    void end();
    // The operator, none when nobody is logged in or the session has run idle (it ends then).
    std::optional<Operator> active();
    // The name of the last operator who logged in (for the login dialog), also after the end.
    QString lastUser() const { return lastUser_; }

    bool accountsExist() const { return accountsExist_ ? accountsExist_() : false; }
    // The permission rule applied to the operator now; an allowed action counts as activity.
    Access check(OperatorAction action);

    OperatorIdentity currentOperator() const override;

    LoginThrottle& throttle() { return throttle_; }

    // Called when a session begins or ends (also when it runs idle and is noticed).
    std::function<void()> changed;

private:
    QDateTime now() const;
    bool idleExpired() const;

    std::function<bool()> accountsExist_;
    Clock clock_;
    int idleMinutes_ = kDefaultSessionMinutes;
    std::optional<Operator> current_;
    QDateTime lastActivity_;
    QString lastUser_;
    LoginThrottle throttle_;
};

}  // namespace txw
