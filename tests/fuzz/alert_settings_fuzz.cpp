// The [Alerts] group with any text in its keys, hand-edited or half-written: the parse never
// crashes; a channel it leaves on has only well-formed URLs and addresses; every message about a
// bad key is one line naming the group; and a mail built from what it accepted keeps its headers:
// no value can start a header of its own.
#include "station/alerts/alert_message.h"
#include "station/alerts/alert_settings.h"
#include "tests/fuzz/fuzz_check.h"

#include <QMap>
#include <QUrl>

#include <array>
#include <cstdint>

namespace {

const std::array<QString, 16> kKeys = {
    QStringLiteral("SmtpUrl"),     QStringLiteral("RequireTls"),    QStringLiteral("SmtpUser"),
    QStringLiteral("MailFrom"),    QStringLiteral("MailTo"),        QStringLiteral("MailMinSeverity"),
    QStringLiteral("EscalateTo"),  QStringLiteral("WebhookUrl"),    QStringLiteral("WebhookMinSeverity"),
    QStringLiteral("PingUrl"),     QStringLiteral("PingMinutes"),   QStringLiteral("ReportTime"),
    QStringLiteral("CaFile"),      QStringLiteral("RepeatMinutes"), QStringLiteral("DigestLimit"),
    QStringLiteral("StationName"),
};

bool hasControl(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

void checkUrl(const QString& url, const QStringList& schemes) {
    const QUrl u(url);
    FUZZ_CHECK(u.isValid());
    FUZZ_CHECK(schemes.contains(u.scheme().toLower()));
    FUZZ_CHECK(!u.host().isEmpty());
    FUZZ_CHECK(!hasControl(url) && !url.contains(QLatin1Char(' ')));
    FUZZ_CHECK(u.port() == -1 || (u.port() >= 1 && u.port() <= 65535));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One value per key, separated by 0xFE bytes (which no text holds), in the order above.
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\xfe');
    QMap<QString, QString> values;
    for (qsizetype i = 0; i < parts.size() && i < static_cast<qsizetype>(kKeys.size()); ++i)
        values.insert(kKeys[static_cast<std::size_t>(i)], QString::fromUtf8(parts[i]));
    const txw::AlertSettings s = txw::parseAlertSettings([&](const QString& k) { return values.value(k); });

    for (const QString& p : s.problems) {
        FUZZ_CHECK(p.startsWith(QStringLiteral("[Alerts] ")));
        FUZZ_CHECK(!hasControl(p));
    }
    if (s.mail.on) {
        checkUrl(s.mail.url, {QStringLiteral("smtp"), QStringLiteral("smtps")});
        FUZZ_CHECK(txw::isMailAddress(s.mail.from));
        FUZZ_CHECK(!s.mail.to.isEmpty());
        for (const QString& a : s.mail.to + s.mail.escalateTo) FUZZ_CHECK(txw::isMailAddress(a));
        FUZZ_CHECK(!hasControl(s.mail.user));
        txw::MailEnvelope m{s.mail.from,
                            s.mail.to,
                            values.value(QStringLiteral("StationName")),
                            QStringLiteral("x"),
                            QStringLiteral("id@txwatch"),
                            QDateTime::fromSecsSinceEpoch(0, Qt::UTC)};
        const QByteArray msg = txw::mailMessage(m);
        const QByteArray head = msg.left(msg.indexOf("\r\n\r\n"));
        FUZZ_CHECK(head.count("\r\n") ==
                   7);  // Date From To Subject Message-ID MIME-Version Content-Type / -Transfer-Encoding
        FUZZ_CHECK(head.count('\n') == head.count("\r\n"));
    }
    if (s.webhook.on) checkUrl(s.webhook.url, {QStringLiteral("http"), QStringLiteral("https")});
    if (s.ping.on) {
        checkUrl(s.ping.url, {QStringLiteral("http"), QStringLiteral("https")});
        FUZZ_CHECK(s.ping.minutes >= 1 && s.ping.minutes <= 1440);
    }
    if (s.reportTime) FUZZ_CHECK(s.reportTime->isValid() && s.mail.on);
    FUZZ_CHECK(!hasControl(s.stationName) && !hasControl(s.caFile));
    FUZZ_CHECK(s.digestLimit >= 1 && s.repeatMinutes >= 0);
    return 0;
}
