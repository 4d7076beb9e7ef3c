// What keeps the endpoint's basic authentication cheap for a right scraper and dear for a guesser:
// a bounded memory of accepted credentials (a keyed digest of each, never the text) and a bounded
// count of failures per peer address that slows a guesser down and, past a rate, refuses it
// before any password hash is checked. Plain values and clocks in milliseconds; no threads.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <deque>
#include <optional>

namespace txw {

// "Basic <base64>" with the scheme in any case: the user and the password, or nullopt.
struct BasicCredentials {
    QByteArray user;
    QByteArray password;
};
std::optional<BasicCredentials> parseBasicAuthorization(const QByteArray& header);

struct LoginRules {
    int freeFailures = 3;             // failures from an address answered without delay
    qint64 firstDelayMs = 250;        // then each failure's answer waits twice the last, up to
    qint64 maxDelayMs = 4000;         //   this
    int maxFailures = 10;             // failures within the window past which an address is refused
    qint64 windowMs = 60'000;         //   without a check, until its oldest failure leaves the window
    int maxAddresses = 1024;          // addresses whose failures are counted (the stalest go first)
    int maxRemembered = 8;            // accepted credentials remembered
    qint64 rememberMs = 15 * 60'000;  // each for this long after its last use
};

// Failures per peer address.
class LoginThrottle {
public:
    explicit LoginThrottle(const LoginRules& rules = {}) : rules_(rules) {}

    // 0: the address may be checked; else how long (ms) it is refused without a check.
    qint64 refusedFor(const QString& address, qint64 nowMs);
    // Counts a failure; how long (ms) its answer waits.
    qint64 failed(const QString& address, qint64 nowMs);
    void succeeded(const QString& address) { failures_.remove(address); }
    int addresses() const { return static_cast<int>(failures_.size()); }

private:
    void forgetOld(std::deque<qint64>& times, qint64 nowMs) const;
    void makeRoom(qint64 nowMs);

    LoginRules rules_;
    QHash<QString, std::deque<qint64>> failures_;  // the times within the window, oldest first
};

// Accepted credentials by a digest keyed with a secret of this process.
class CredentialMemory {
public:
    explicit CredentialMemory(const LoginRules& rules = {});

    QByteArray digestOf(const QByteArray& header) const;
    // True (and remembered for longer) when the digest was accepted and has not expired.
    bool knows(const QByteArray& digest, qint64 nowMs);
    void remember(const QByteArray& digest, qint64 nowMs);
    int size() const { return static_cast<int>(until_.size()); }

private:
    LoginRules rules_;
    unsigned char key_[32];
    QHash<QByteArray, qint64> until_;
};

}  // namespace txw
