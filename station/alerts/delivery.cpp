// sendMail and postHttp of the outbox: the libcurl transfers, in their own library loaded at
// the first message.
#include "station/alerts/curl_delivery.h"
#include "station/core/private_library.h"

namespace txw {

namespace {

// The transfers' table, or why they cannot be had.
const DeliveryFunctions* delivery(QString* error) {
    static PrivateModule module(kDeliveryLibrary, kDeliveryEntry);
    return module.table<DeliveryFunctions>(kDeliveryVersion, error);
}

Outcome unavailable(const QString& error) {
    return Outcome{false, QString(), QStringLiteral("no delivery: %1").arg(error)};
}

}  // namespace

Outcome sendMail(const DeliveryConfig& config, const QStringList& recipients, const QByteArray& message) {
    QString error;
    const DeliveryFunctions* d = delivery(&error);
    return d ? d->sendMail(config, recipients, message) : unavailable(error);
}

Outcome postHttp(const DeliveryConfig& config, const QString& url, const QByteArray& body,
                 const QByteArray& contentType, bool withToken) {
    QString error;
    const DeliveryFunctions* d = delivery(&error);
    return d ? d->postHttp(config, url, body, contentType, withToken) : unavailable(error);
}

}  // namespace txw
