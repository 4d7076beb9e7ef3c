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
#include <vector>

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

// A password check waiting for the one thread that runs them, as the order rule sees it.
struct WaitingCheck {
    int failures = 0;       // recent failures of its address
    std::uint64_t seq = 0;  // when it came
    bool running = false;
};
// The check to run next: of those waiting, the one whose address has failed least, the first
// come among those (a scraper that has never failed goes before a guesser's next try); -1: none.
int nextCheck(const std::vector<WaitingCheck>& checks);
// When every place is taken, the waiting check a newcomer whose address has `failures` takes
// the place of: the one whose address has failed most (the last come among those), if more
// than the newcomer's; -1: the newcomer is the one refused.
int checkToDrop(const std::vector<WaitingCheck>& checks, int failures);

// Failures per peer address.
class AddressThrottle {
public:
    explicit AddressThrottle(const LoginRules& rules = {}) : rules_(rules) {}

    // 0: the address may be checked; else how long (ms) it is refused without a check.
    qint64 refusedFor(const QString& address, qint64 nowMs);
    // Counts a failure; how long (ms) its answer waits.
    qint64 failed(const QString& address, qint64 nowMs);
    // The failures within the window.
    int recentFailures(const QString& address, qint64 nowMs);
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
