// The operator session.
#include "station/core/operator_session.h"

#include "station/core/settings_store.h"

namespace txw {

// " 15 " gives 15; "0", "-5", "ten", "2.5" and an empty text give the default 10.
int parseSessionMinutes(const QString& text) {
    bool ok = false;
    const int minutes = text.trimmed().toInt(&ok);
    return ok && minutes > 0 ? minutes : kDefaultSessionMinutes;
}

int sessionMinutesSetting(const SettingsStore& store) {
    return parseSessionMinutes(store.read(QStringLiteral("Control"), QStringLiteral("SessionMinutes"), QString()));
}

// A missing setting reads as "auto", and a text that parseConfirmSet does not know ends up as Auto
// too.
ConfirmSet confirmSetSetting(const SettingsStore& store) {
    return parseConfirmSet(store.read(QStringLiteral("Control"), QStringLiteral("ConfirmSet"), QStringLiteral("auto")))
        .value_or(ConfirmSet::Auto);
}

OperatorSession::OperatorSession(std::function<bool()> accountsExist, Clock clock)
    : accountsExist_(std::move(accountsExist)), clock_(std::move(clock)) {}

QDateTime OperatorSession::now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }

bool OperatorSession::idleExpired() const {
    // The session has expired at exactly the limit: 10 minutes is 600000 ms. The qint64 keeps the
    // product from overflowing an int, which would happen from 35792 minutes on.
    return current_ && lastActivity_.msecsTo(now()) >= qint64(idleMinutes_) * 60 * 1000;
}

void OperatorSession::begin(const QString& name, OperatorRole role) {
    current_ = Operator{name, role, now()};
    lastActivity_ = current_->since;
    lastUser_ = name;
    // Called last, so that a listener sees the new operator already in place.
    if (changed) changed();
}

void OperatorSession::end() {
    // Without a session there is nothing to announce, so ending twice calls `changed` once.
    if (!current_) return;
    current_.reset();
    if (changed) changed();
}

std::optional<OperatorSession::Operator> OperatorSession::active() {
    if (idleExpired()) end();
    return current_;
}

Access OperatorSession::check(OperatorAction action) {
    // active() first ends a session that has run idle, so its operator is asked to log in again
    // instead of being let through.
    const auto op = active();
    const Access access = may(op ? std::optional(op->role) : std::nullopt, action, accountsExist());
    if (access == Access::Allowed && op) lastActivity_ = now();
    return access;
}

// Being const, it leaves an expired session in place but no longer names its operator. With
// accounts and nobody logged in, both user and role are empty.
OperatorIdentity OperatorSession::currentOperator() const {
    if (current_ && !idleExpired()) return {current_->name, current_->role};
    if (!accountsExist()) return {desktopUserName(), std::nullopt};
    return {};
}

}  // namespace txw
