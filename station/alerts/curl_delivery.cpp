/*
 * Sends one mail or one HTTP POST through libcurl, blocking the calling thread until the transfer
 * ends, and offers both functions through a single C symbol. Each call builds its own handle,
 * applies the shared timeouts, certificate checks and cancel flag, performs the transfer and turns
 * the result into an Outcome. Small callbacks feed the mail text in, keep the start of a reply and
 * remember the server's last line. Calls share no state beyond libcurl's one-time initialisation.
 */
#include "station/alerts/curl_delivery.h"

#include <QtGlobal>
#include <curl/curl.h>

#include <mutex>

namespace txw {

namespace {

// call_once makes simultaneous first users wait until the initialisation is done, since
// curl_global_init is not thread-safe in every build.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A non-zero return makes libcurl abort the transfer. The flag is polled, so cancelling takes
// effect at the next progress call rather than at once.
int onProgress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

// Owns the handle and one string list, and frees both. Copying is disabled because a copy would
// free them twice, and because the handle holds the address of this object's errbuf.
struct Easy {
    CURL* h = nullptr;
    curl_slist* list = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
    Easy() {
        globalInit();
        h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
        // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
        // several threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // A redirect is not followed, so a POST answered with 302 ends there and is reported as a
        // failure.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    }
    ~Easy() {
        curl_slist_free_all(list);
        curl_easy_cleanup(h);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    void common(const DeliveryConfig& c) {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, c.connectTimeoutSeconds);
        curl_easy_setopt(h, CURLOPT_TIMEOUT, c.timeoutSeconds);
        // Both the certificate chain and the host name must check out; the value 2 demands a
        // matching name. No setting relaxes this.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (c.cancel) {
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, c.cancel);
        }
        if (!c.caFile.isEmpty()) {
            // CAINFO takes the place of the bundle; the system's folder stays trusted as well.
            curl_easy_setopt(h, CURLOPT_CAINFO, c.caFile.toLocal8Bit().constData());
            curl_easy_setopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
        }
    }

    // Prefers the detailed text libcurl left in errbuf and falls back to the generic wording for
    // the code when that is empty.
    QString failure(CURLcode code) const {
        const QString why =
            errbuf[0] ? QString::fromUtf8(errbuf).trimmed() : QString::fromUtf8(curl_easy_strerror(code));
        return QStringLiteral("curl %1: %2").arg(static_cast<int>(code)).arg(why);
    }
};

// Holds the first part of a reply, while total counts everything received. cut records that our
// own limit ended the transfer, which libcurl would otherwise report as a mere write error.
struct Reply {
    QByteArray kept;
    qsizetype total = 0;
    bool cut = false;
};

size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Reply*>(user);
    const size_t n = size * count;
    r->total += static_cast<qsizetype>(n);
    if (r->kept.size() < kReplyKeep)
        r->kept.append(data, std::min<qsizetype>(static_cast<qsizetype>(n), kReplyKeep - r->kept.size()));
    if (r->total > kReplyLimit) {
        r->cut = true;
        return 0;  // ends the transfer: an endless reply is not read to its end
    }
    return n;
}

struct Upload {
    const QByteArray* data;
    qsizetype at = 0;
};

// Hands the message over piece by piece; returning 0 marks its end. Ten bytes with room for four
// go out as 4, 4, 2 and then 0.
size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* u = static_cast<Upload*>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype n = std::min(room, u->data->size() - u->at);
    if (n > 0) memcpy(buffer, u->data->constData() + u->at, static_cast<size_t>(n));
    u->at += n;
    return static_cast<size_t>(n);
}

// The server's answers, for the last one; what the client sends (the login among it) is ignored.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_IN) return 0;
    auto* last = static_cast<QByteArray*>(user);
    // The data has no terminating zero, so the size must be passed along; it is capped at 512
    // bytes. Blank lines do not replace the line remembered so far.
    QByteArray line(data, static_cast<qsizetype>(std::min<size_t>(size, 512)));
    line = line.trimmed();
    if (!line.isEmpty()) *last = line;
    return 0;
}

// Makes server text fit on one line: at most 300 characters, control characters turned into spaces
// and runs of blanks collapsed.
QString printable(const QByteArray& bytes) {
    QString s = QString::fromUtf8(bytes).left(300);
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
    return s.simplified();
}


// The message must already contain its headers, as libcurl adds just the envelope from the sender
// and recipients. By libcurl's default, one refused recipient fails the whole transfer.
Outcome curlSendMail(const DeliveryConfig& config, const QStringList& recipients, const QByteArray& message) {
    Easy e;
    e.common(config);
    const QByteArray url = config.smtpUrl.toUtf8();
    curl_easy_setopt(e.h, CURLOPT_URL, url.constData());
    curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // A login never crosses the wire in the clear: with a user, TLS is required as with RequireTls.
    const bool mustTls =
        config.requireTls || !config.smtpUser.isEmpty() || config.smtpUrl.startsWith(QLatin1String("smtps:"));
    curl_easy_setopt(e.h, CURLOPT_USE_SSL, static_cast<long>(mustTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    const QByteArray user = config.smtpUser.toUtf8();
    const QByteArray password = config.smtpPassword.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(e.h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(e.h, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray from = QByteArray("<") + config.mailFrom.toUtf8() + ">";
    curl_easy_setopt(e.h, CURLOPT_MAIL_FROM, from.constData());
    for (const QString& r : recipients)
        e.list = curl_slist_append(e.list, (QByteArray("<") + r.toUtf8() + ">").constData());
    curl_easy_setopt(e.h, CURLOPT_MAIL_RCPT, e.list);
    Upload up{&message};
    curl_easy_setopt(e.h, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(e.h, CURLOPT_READDATA, &up);
    curl_easy_setopt(e.h, CURLOPT_UPLOAD, 1L);
    Reply reply;
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &reply);
    QByteArray last;
    curl_easy_setopt(e.h, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(e.h, CURLOPT_DEBUGDATA, &last);
    // Without verbose mode libcurl never calls the debug callback, and the server's last line
    // would stay empty.
    curl_easy_setopt(e.h, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(e.h);
    Outcome out;
    if (code == CURLE_OK) {
        out.ok = true;
        out.answer = printable(last);
    } else {
        out.error = e.failure(code);
        if (!last.isEmpty()) out.error += QStringLiteral(" (server: %1)").arg(printable(last));
    }
    return out;
}

Outcome curlPostHttp(const DeliveryConfig& config, const QString& url, const QByteArray& body,
                     const QByteArray& contentType, bool withToken) {
    Easy e;
    e.common(config);
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(e.h, CURLOPT_URL, u.constData());
    curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e.h, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so the body must stay unchanged until the
    // transfer is over. The explicit size below allows zero bytes in it.
    curl_easy_setopt(e.h, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(e.h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    e.list = curl_slist_append(e.list, (QByteArray("Content-Type: ") + contentType).constData());
    // A header name with no value removes that header, so libcurl does not pause for a "100
    // Continue" before sending a larger body.
    e.list = curl_slist_append(e.list, "Expect:");
    QByteArray auth;
    if (withToken && !config.webhookToken.isEmpty()) {
        auth = QByteArray("Authorization: Bearer ") + config.webhookToken.toUtf8();
        e.list = curl_slist_append(e.list, auth.constData());
    }
    curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.list);
    Reply reply;
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &reply);

    const CURLcode code = curl_easy_perform(e.h);
    long status = 0;
    curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
    Outcome out;
    const QString text = printable(reply.kept);
    // An over-long reply with a 2xx status still counts as delivered, because the server had
    // already accepted the POST. The same reply with status 500 is an error that names the limit.
    if (code != CURLE_OK && !(reply.cut && status >= 200 && status < 300)) {
        out.error = reply.cut ? QStringLiteral("reply longer than %1 bytes, HTTP %2").arg(kReplyLimit).arg(status)
                              : e.failure(code);
        return out;
    }
    // An empty reply gives "HTTP 204" without a trailing space. The server's text is substituted
    // last, so a "%1" inside it stays as it is.
    const QString answer =
        QStringLiteral("HTTP %1%2%3").arg(status).arg(text.isEmpty() ? QString() : QStringLiteral(" ")).arg(text);
    if (status >= 200 && status < 300) {
        out.ok = true;
        out.answer = answer;
    } else {
        out.error = answer;
    }
    return out;
}

}  // namespace

}  // namespace txw

// The one symbol the outbox resolves.
extern "C" Q_DECL_EXPORT const txw::DeliveryFunctions* txw_delivery_functions() {
    // The table is static, so the returned pointer stays valid while this library is loaded and
    // the caller must not free it.
    static const txw::DeliveryFunctions functions{txw::kDeliveryVersion, &txw::curlSendMail, &txw::curlPostHttp};
    return &functions;
}
