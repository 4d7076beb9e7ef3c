// Sending one message with libcurl: a mail over SMTP (STARTTLS or implicit TLS, login) and an
// HTTP(S) POST. Blocking calls, made on the alerts' worker thread only; every call has a
// connect timeout and a total timeout, and a reply is read only up to a bound.
//
// The transfers live in a library of their own (libtxdelivery.so, in the program's private
// folder), loaded at the first message: a station that sends no alert never maps libcurl and
// its TLS stacks. sendMail and postHttp load it; a library that cannot be loaded is the
// message's failure, with the file and the reason.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

namespace txw {

struct DeliveryConfig {
    QString smtpUrl;
    bool requireTls = false;
    QString smtpUser;
    QString smtpPassword;  // never logged
    QString mailFrom;
    QString caFile;        // trusted besides the system's certificates
    QString webhookToken;  // sent as "Authorization: Bearer ..." when set; never logged
    long connectTimeoutSeconds = 10;
    long timeoutSeconds = 30;
    // Set from another thread, it ends a transfer under way (the station is stopping).
    const std::atomic<bool>* cancel = nullptr;
};

struct Outcome {
    bool ok = false;
    QString answer;  // the server's last answer ("250 2.0.0 Ok: queued", "HTTP 200 ...")
    QString error;   // "curl 60: SSL certificate problem: ..." or "HTTP 500: ..."
};

// The bounds on what a server may send back.
inline constexpr qsizetype kReplyKeep = 2048;        // kept for the answer text
inline constexpr qsizetype kReplyLimit = 64 * 1024;  // a longer reply ends the transfer

Outcome sendMail(const DeliveryConfig& config, const QStringList& recipients, const QByteArray& message);
Outcome postHttp(const DeliveryConfig& config, const QString& url, const QByteArray& body,
                 const QByteArray& contentType, bool withToken);

// What the delivery library hands over (built with the program: the two sides always match).
struct DeliveryFunctions {
    int version;
    Outcome (*sendMail)(const DeliveryConfig&, const QStringList&, const QByteArray&);
    Outcome (*postHttp)(const DeliveryConfig&, const QString&, const QByteArray&, const QByteArray&, bool);
};
inline constexpr int kDeliveryVersion = 1;
inline constexpr const char* kDeliveryLibrary = "txdelivery";
inline constexpr const char* kDeliveryEntry = "txw_delivery_functions";

}  // namespace txw
