// The Authorization header of a request, and a guesser's run of addresses and times: the header
// either is refused or gives a user without ':' whose "Basic" header, written again, reads back
// the same; the failure count never holds more addresses than its bound nor refuses an address
// for longer than its window.
#include "station/export/export_auth.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto c = txw::parseBasicAuthorization(bytes)) {
        FUZZ_CHECK(!c->user.contains(':'));
        const auto again = txw::parseBasicAuthorization("basic " + (c->user + ':' + c->password).toBase64());
        FUZZ_CHECK(again && again->user == c->user && again->password == c->password);
    }

    txw::LoginRules rules;
    rules.maxAddresses = 8;
    rules.maxFailures = 3;
    rules.windowMs = 1000;
    txw::AddressThrottle throttle(rules);
    qint64 now = 0;
    // Each byte: which of 32 addresses (low bits), a step of time (high bits), fail or succeed.
    for (const char b : bytes) {
        const auto v = static_cast<std::uint8_t>(b);
        now += (v >> 5) * 97;
        const QString address = QStringLiteral("10.0.0.%1").arg(v & 31);
        const qint64 refused = throttle.refusedFor(address, now);
        FUZZ_CHECK(refused >= 0 && refused <= rules.windowMs);
        if (refused == 0) {
            if (v & 16 && v & 1) {
                throttle.succeeded(address);
                FUZZ_CHECK(throttle.refusedFor(address, now) == 0);
            } else {
                const qint64 delay = throttle.failed(address, now);
                FUZZ_CHECK(delay >= 0 && delay <= rules.maxDelayMs);
            }
        }
        FUZZ_CHECK(throttle.addresses() <= rules.maxAddresses);
    }
    return 0;
}
