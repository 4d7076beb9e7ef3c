// Sending one message with libcurl: a mail over SMTP (STARTTLS or implicit TLS, login) and an
// HTTP(S) POST. Blocking calls, made on the alerts' worker thread only; every call has a
// connect timeout and a total timeout, and a reply is read only up to a bound.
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

}  // namespace txw
