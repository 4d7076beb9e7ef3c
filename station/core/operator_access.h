// Who may do what at the station: the operator roles, the guarded actions and the one rule
// that answers "may this operator do that", plus the waits between failed logins. Pure.
#pragma once

#include <QString>

#include <optional>

namespace txw {

enum class OperatorRole { View, Control, Admin };

// The actions that change the transmitter or the station when operator accounts exist.
enum class OperatorAction {
    Set,          // "SET" (Command4)
    SetAddress,   // "Set &Address"
    Acknowledge,  // an alarm acknowledged
    Setup,        // "&Setup"
    EditAlarms,   // the Alarms dialog's changes
    EditAlerts,   // the Alerts dialog's changes
};

enum class Access {
    Allowed,     // go on
    LoginAsked,  // nobody is logged in: ask for a login, then ask again
    Refused,     // the operator's role does not allow it
};

// "view", "control", "admin".
QString roleName(OperatorRole role);
std::optional<OperatorRole> parseRole(const QString& name);
// The role an action needs at least.
OperatorRole roleNeeded(OperatorAction action);
// How the operator names the action in a message ("SET", "Set Address", ...).
QString actionName(OperatorAction action);

// `role` is that of the operator logged in, none when nobody is. Without any account every
// action is allowed, as on a station that never had a login.
Access may(std::optional<OperatorRole> role, OperatorAction action, bool accountsExist);

// The plain words for a refusal: "The view role does not allow SET."
QString refusalText(OperatorRole role, OperatorAction action);

// Failed logins in a row before the checks start to wait, the first wait and its cap.
inline constexpr int kLoginFreeFailures = 3;
inline constexpr int kLoginFirstWaitMs = 2000;
inline constexpr int kLoginMaxWaitMs = 5 * 60 * 1000;
// The failure in a row at which the account counts as locked (journal `login.locked`).
inline constexpr int kLoginLockedAt = 5;

// How long the next attempt waits before it is checked, after `failuresInRow` failed ones:
// nothing for the first three, then 2 s, 4 s, 8 s, ... up to 5 min.
int loginWaitMs(int failuresInRow);

// When the set command asks the operator to confirm first.
enum class ConfirmSet { Auto, Always, Never };
// "auto", "true", "false" (letter case ignored); anything else is none.
std::optional<ConfirmSet> parseConfirmSet(const QString& text);
// Auto asks when accounts exist, and always when the panel holds a built-in value that nobody
// chose (the settings load stopped before it filled the panel).
bool confirmBeforeSet(ConfirmSet setting, bool accountsExist, bool panelHoldsBuiltIns);

}  // namespace txw
