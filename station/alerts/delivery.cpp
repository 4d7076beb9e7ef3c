// sendMail and postHttp of the outbox: the libcurl transfers, in their own library loaded at
// the first message.
#include "station/alerts/curl_delivery.h"
#include "station/core/private_library.h"

#include <mutex>

namespace txw {

namespace {

struct Loaded {
    const DeliveryFunctions* functions = nullptr;
    QString error;
};

// The load is tried once, by whichever thread comes first, while others wait for it. Its result is
// kept for the life of the process, a failure included, so every later message gets the same error
// without another try.
const Loaded& delivery() {
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        loaded.functions = privateLibraryTable<DeliveryFunctions>(kDeliveryLibrary, kDeliveryEntry, kDeliveryVersion,
                                                                  &loaded.error);
    });
    return loaded;
}

Outcome unavailable(const Loaded& d) {
    return Outcome{false, QString(), QStringLiteral("no delivery: %1").arg(d.error)};
}

}  // namespace

// A library that did not load comes back as an ordinary failed Outcome, so the outbox retries the
// row as it would after a failed transfer.
Outcome sendMail(const DeliveryConfig& config, const QStringList& recipients, const QByteArray& message) {
    const Loaded& d = delivery();
    return d.functions ? d.functions->sendMail(config, recipients, message) : unavailable(d);
}

Outcome postHttp(const DeliveryConfig& config, const QString& url, const QByteArray& body,
                 const QByteArray& contentType, bool withToken) {
    const Loaded& d = delivery();
    return d.functions ? d.functions->postHttp(config, url, body, contentType, withToken) : unavailable(d);
}

}  // namespace txw
