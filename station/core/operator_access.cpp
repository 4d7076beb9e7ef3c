// The permission rule and the login waits.
#include "station/core/operator_access.h"

#include <algorithm>

namespace txw {

QString roleName(OperatorRole role) {
    switch (role) {
    case OperatorRole::View:
        return QStringLiteral("view");
    case OperatorRole::Control:
        return QStringLiteral("control");
    case OperatorRole::Admin:
        break;
    }
    return QStringLiteral("admin");
}

// Tries the roles against roleName, so both directions share one spelling. The match is exact:
// "admin" gives Admin, while "Admin" or " admin" gives none, and an account line with such a role
// is skipped.
std::optional<OperatorRole> parseRole(const QString& name) {
    for (OperatorRole r : {OperatorRole::View, OperatorRole::Control, OperatorRole::Admin}) {
        if (name == roleName(r)) return r;
    }
    return std::nullopt;
}

// What falls out of the switch needs Admin, so a value without a case of its own gets the
// strictest role, not the mildest.
OperatorRole roleNeeded(OperatorAction action) {
    switch (action) {
    case OperatorAction::Set:
    case OperatorAction::SetAddress:
    case OperatorAction::Acknowledge:
        return OperatorRole::Control;
    case OperatorAction::Setup:
    case OperatorAction::EditAlarms:
    case OperatorAction::EditAlerts:
        break;
    }
    return OperatorRole::Admin;
}

QString actionName(OperatorAction action) {
    switch (action) {
    case OperatorAction::Set:
        return QStringLiteral("SET");
    case OperatorAction::SetAddress:
        return QStringLiteral("Set Address");
    case OperatorAction::Acknowledge:
        return QStringLiteral("acknowledging alarms");
    case OperatorAction::Setup:
        return QStringLiteral("Setup");
    case OperatorAction::EditAlarms:
        return QStringLiteral("changing the alarm settings");
    case OperatorAction::EditAlerts:
        break;
    }
    return QStringLiteral("changing the alert settings");
}

// The order of the tests matters: without accounts nobody can log in, so that case must be
// answered before a missing role asks for a login.
Access may(std::optional<OperatorRole> role, OperatorAction action, bool accountsExist) {
    if (!accountsExist) return Access::Allowed;
    if (!role) return Access::LoginAsked;
    // Compares the roles by their declaration order, View 0, Control 1, Admin 2, so each role
    // includes the ones before it. Control asking for Setup is 1 >= 2 and refused; Admin
    // acknowledging an alarm is 2 >= 1 and allowed. Reordering OperatorRole would change the
    // permissions.
    return static_cast<int>(*role) >= static_cast<int>(roleNeeded(action)) ? Access::Allowed : Access::Refused;
}

QString refusalText(OperatorRole role, OperatorAction action) {
    return QStringLiteral("The %1 role does not allow %2. Log out and log in as an operator with the %3 role.")
        .arg(roleName(role), actionName(action), roleName(roleNeeded(action)));
}

// Traced: 2 failures give 0; 3 give 2000 ms; 5 shift by 2 and give 8000 ms; 10 shift by 7 and give
// 256000 ms; 11 would give 512000 ms and are capped at 300000.
int loginWaitMs(int failuresInRow) {
    if (failuresInRow < kLoginFreeFailures) return 0;
    // 2 s at the third failure, doubling; the shift is bounded long before it could overflow.
    const int doublings = std::min(failuresInRow - kLoginFreeFailures, 16);
    return static_cast<int>(
        std::min<long long>(static_cast<long long>(kLoginFirstWaitMs) << doublings, kLoginMaxWaitMs));
}

std::optional<ConfirmSet> parseConfirmSet(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QStringLiteral("auto")) return ConfirmSet::Auto;
    if (t == QStringLiteral("true")) return ConfirmSet::Always;
    if (t == QStringLiteral("false")) return ConfirmSet::Never;
    return std::nullopt;
}

bool confirmBeforeSet(ConfirmSet setting, bool accountsExist, bool panelHoldsBuiltIns) {
    switch (setting) {
    case ConfirmSet::Always:
        return true;
    case ConfirmSet::Never:
        return false;
    case ConfirmSet::Auto:
        break;
    }
    // Either reason is enough for Auto to ask; with neither, the set command goes ahead unasked.
    return accountsExist || panelHoldsBuiltIns;
}

}  // namespace txw
