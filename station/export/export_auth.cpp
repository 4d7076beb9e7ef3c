/*
 * Reads login headers, ranks waiting password checks and remembers how logins went. Failures are
 * kept as times per address, and from them come the refusal, the answer's delay and the counts
 * that the two ranking functions compare. Accepted logins are kept as keyed digests with an
 * expiry. Old entries go only when a call touches them, so callers must pass times from one clock
 * that does not run backwards.
 */
#include "station/export/export_auth.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

namespace txw {

std::optional<BasicCredentials> parseBasicAuthorization(const QByteArray& header) {
    const QByteArray text = header.trimmed();
    // The scheme is a token matched without regard to case.
    const qsizetype space = text.indexOf(' ');
    if (space < 0 || text.left(space).toLower() != "basic") return std::nullopt;
    // Without this flag Qt skips illegal characters and decodes the rest, so a malformed header
    // would still yield credentials.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.mid(space + 1).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    // Only the first colon separates: "ann:a:b" gives user "ann" and password "a:b". Either side
    // may be empty.
    const qsizetype colon = decoded.decoded.indexOf(':');
    if (colon < 0) return std::nullopt;
    return BasicCredentials{decoded.decoded.left(colon), decoded.decoded.mid(colon + 1)};
}

int nextCheck(const std::vector<WaitingCheck>& checks) {
    int best = -1;
    for (int i = 0; i < static_cast<int>(checks.size()); ++i) {
        const WaitingCheck& c = checks[static_cast<std::size_t>(i)];
        if (c.running) continue;
        const WaitingCheck* b = best < 0 ? nullptr : &checks[static_cast<std::size_t>(best)];
        // A check with 0 failures and seq 9 goes before one with 3 failures and seq 1; seq decides
        // only between equal counts.
        if (!b || c.failures < b->failures || (c.failures == b->failures && c.seq < b->seq)) best = i;
    }
    return best;
}

int checkToDrop(const std::vector<WaitingCheck>& checks, int failures) {
    int worst = -1;
    for (int i = 0; i < static_cast<int>(checks.size()); ++i) {
        const WaitingCheck& c = checks[static_cast<std::size_t>(i)];
        // An equal count does not give way. A newcomer with 2 failures facing waiting checks with
        // 2, 5 and 5 displaces the later of the two fives; facing only twos it gets -1.
        if (c.running || c.failures <= failures) continue;
        const WaitingCheck* w = worst < 0 ? nullptr : &checks[static_cast<std::size_t>(worst)];
        if (!w || c.failures > w->failures || (c.failures == w->failures && c.seq > w->seq)) worst = i;
    }
    return worst;
}

int AddressThrottle::recentFailures(const QString& address, qint64 nowMs) {
    const auto it = failures_.find(address);
    if (it == failures_.end()) return 0;
    // This may leave an empty deque in the map, which addresses() still counts until makeRoom() or
    // succeeded() removes it.
    forgetOld(*it, nowMs);
    return static_cast<int>(it->size());
}

void AddressThrottle::forgetOld(std::deque<qint64>& times, qint64 nowMs) const {
    while (!times.empty() && times.front() <= nowMs - rules_.windowMs) times.pop_front();
}

qint64 AddressThrottle::refusedFor(const QString& address, qint64 nowMs) {
    const auto it = failures_.find(address);
    if (it == failures_.end()) return 0;
    forgetOld(*it, nowMs);
    if (static_cast<int>(it->size()) < rules_.maxFailures) return 0;
    // The result is above zero because forgetOld() has removed every time that is a full window
    // old. With a window of 60000, an oldest failure at 10000 and now 50000, 20000 ms remain.
    return it->front() + rules_.windowMs - nowMs;
}

qint64 AddressThrottle::failed(const QString& address, qint64 nowMs) {
    // Room is made before the reference below is taken, since erasing from the hash could
    // invalidate it. A known address adds no entry and needs none.
    if (!failures_.contains(address)) makeRoom(nowMs);
    std::deque<qint64>& times = failures_[address];
    forgetOld(times, nowMs);
    times.push_back(nowMs);
    // Never more than the refusal needs: the window holds at most maxFailures times.
    while (static_cast<int>(times.size()) > rules_.maxFailures) times.pop_front();
    const int over = static_cast<int>(times.size()) - rules_.freeFailures;
    if (over <= 0) return 0;
    qint64 delay = rules_.firstDelayMs;
    // With the default rules failures 1 to 3 wait 0, the 4th 250, the 5th 500, the 6th 1000, the
    // 7th 2000 and the 8th onwards 4000 ms. Stopping at the maximum also keeps the doubling from
    // overflowing.
    for (int i = 1; i < over && delay < rules_.maxDelayMs; ++i) delay *= 2;
    return std::min(delay, rules_.maxDelayMs);
}

void AddressThrottle::makeRoom(qint64 nowMs) {
    if (static_cast<int>(failures_.size()) < rules_.maxAddresses) return;
    for (auto it = failures_.begin(); it != failures_.end();) {
        forgetOld(*it, nowMs);
        it = it->empty() ? failures_.erase(it) : std::next(it);
    }
    // The pass above has erased the empty deques, so back() is valid here. The address whose
    // latest failure is oldest goes first.
    while (static_cast<int>(failures_.size()) >= rules_.maxAddresses) {
        auto stalest = failures_.begin();
        for (auto it = failures_.begin(); it != failures_.end(); ++it)
            if (it->back() < stalest->back()) stalest = it;
        failures_.erase(stalest);
    }
}

CredentialMemory::CredentialMemory(const LoginRules& rules) : rules_(rules) {
    static_assert(sizeof key_ >= crypto_generichash_KEYBYTES);
    // sodium_init() returns 1 when the library was already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0) std::abort();  // the random source is missing: nothing here is safe
    randombytes_buf(key_, sizeof key_);
}

QByteArray CredentialMemory::digestOf(const QByteArray& header) const {
    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    // The whole header is hashed as it came, so the same login written with "basic" and "Basic"
    // has two digests.
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), static_cast<std::size_t>(digest.size()),
                       reinterpret_cast<const unsigned char*>(header.constData()),
                       static_cast<unsigned long long>(header.size()), key_, crypto_generichash_KEYBYTES);
    return digest;
}

bool CredentialMemory::knows(const QByteArray& digest, qint64 nowMs) {
    const auto it = until_.find(digest);
    if (it == until_.end()) return false;
    if (*it <= nowMs) {
        until_.erase(it);
        return false;
    }
    *it = nowMs + rules_.rememberMs;
    return true;
}

void CredentialMemory::remember(const QByteArray& digest, qint64 nowMs) {
    // Renewing a known digest evicts nothing. Each use sets the same lifetime, so the entry
    // expiring soonest is the one unused for longest.
    if (!until_.contains(digest) && static_cast<int>(until_.size()) >= rules_.maxRemembered) {
        auto soonest = until_.begin();
        for (auto it = until_.begin(); it != until_.end(); ++it)
            if (*it < *soonest) soonest = it;
        until_.erase(soonest);
    }
    until_.insert(digest, nowMs + rules_.rememberMs);
}

}  // namespace txw
