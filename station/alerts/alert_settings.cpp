#include "station/alerts/alert_settings.h"

#include <QRegularExpression>
#include <QUrl>

namespace txw {

bool isMailAddress(const QString& text) {
    // Deliberately narrower than RFC 5321: what a station's operators type, and nothing that
    // could break out of a header or an SMTP command (no spaces, brackets, quotes or controls).
    // Anchored as a whole: a plain "$" would let a trailing line break through.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        R"([A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*)")));
    return text.size() <= 254 && re.match(text).hasMatch();
}

namespace {

QString quoted(const QString& value) {
    QString out;
    for (const QChar c : value.left(80)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return QLatin1Char('"') + out + (value.size() > 80 ? QStringLiteral("...\"") : QStringLiteral("\""));
}

class Parser {
public:
    explicit Parser(const std::function<QString(const QString&)>& read) : read_(read) {}

    QString text(const QString& key) const { return read_(key).trimmed(); }

    void problem(const QString& key, const QString& why, const QString& consequence) {
        out.problems << QStringLiteral("[Alerts] %1: %2; %3").arg(key, why, consequence);
    }

    // An absolute URL with one of the schemes, a host and a port within range; empty: nullopt
    // with no message (the channel is simply off).
    bool url(const QString& key, const QStringList& schemes, QString& into, const QString& off) {
        const QString t = text(key);
        if (t.isEmpty()) return false;
        const QUrl u(t, QUrl::StrictMode);
        for (const QChar c : t) {
            if (c.unicode() <= 0x20 || c.unicode() == 0x7f) {
                problem(key, QStringLiteral("%1 holds a space or control character").arg(quoted(t)), off);
                return false;
            }
        }
        // QUrl refuses a port past 65535 as a whole; say which part is wrong.
        static const QRegularExpression portPart(
            QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.-]*://[^/?#]*:(\d+)(?:[/?#]|$))"));
        if (const QRegularExpressionMatch m = portPart.match(t); m.hasMatch()) {
            const QString digits = m.captured(1);
            if (digits.size() > 5 || digits.toInt() > 65535) {
                problem(key, QStringLiteral("port \"%1\" is out of range 1..65535").arg(digits), off);
                return false;
            }
        }
        if (!u.isValid() || u.scheme().isEmpty()) {
            problem(key, QStringLiteral("%1 is not a URL with a scheme").arg(quoted(t)), off);
            return false;
        }
        if (!schemes.contains(u.scheme().toLower())) {
            problem(
                key,
                QStringLiteral("scheme \"%1\" is not one of %2").arg(u.scheme(), schemes.join(QStringLiteral(", "))),
                off);
            return false;
        }
        if (u.host().isEmpty()) {
            problem(key, QStringLiteral("%1 names no host").arg(quoted(t)), off);
            return false;
        }
        // QUrl has refused a port past 65535 already; 0 is no port either. (From the parsed URL,
        // never from the authority text, which may hold a password.)
        if (u.port() == 0) {
            problem(key, QStringLiteral("port \"0\" is out of range 1..65535"), off);
            return false;
        }
        if (!u.userInfo().isEmpty()) {
            // A password in a URL would end up in logs and dialogs; it has its own place.
            const QString advice = key == alertkey::kWebhookUrl ? QStringLiteral("put its token in WebhookToken")
                                   : key == alertkey::kSmtpUrl  ? QStringLiteral("use SmtpUser and the password field")
                                                                : QStringLiteral("leave credentials out of it");
            problem(key, QStringLiteral("the URL carries a user or password (%1)").arg(advice), off);
            return false;
        }
        into = t;
        return true;
    }

    bool severity(const QString& key, Severity& into, const QString& off) {
        const QString t = text(key);
        if (t.isEmpty()) return true;
        const auto s = parseSeverity(t);
        if (!s) {
            problem(key, QStringLiteral("%1 is not info, warning or critical").arg(quoted(t)), off);
            return false;
        }
        into = *s;
        return true;
    }

    bool addresses(const QString& key, QStringList& into, const QString& off) {
        into.clear();
        for (const QString& part : text(key).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString a = part.trimmed();
            if (a.isEmpty()) continue;
            if (!isMailAddress(a)) {
                problem(key, QStringLiteral("%1 is not a mail address").arg(quoted(a)), off);
                into.clear();
                return false;
            }
            into << a;
        }
        return true;
    }

    QStringList kinds(const QString& key) const {
        QStringList list;
        for (const QString& part : text(key).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!part.trimmed().isEmpty()) list << part.trimmed();
        return list;
    }

    // A whole number within bounds, else the default with a message.
    int number(const QString& key, int def, int lo, int hi, bool& ok) {
        ok = true;
        const QString t = text(key);
        if (t.isEmpty()) return def;
        bool isNumber = false;
        const int v = t.toInt(&isNumber);
        if (!isNumber || v < lo || v > hi) {
            ok = false;
            return def;
        }
        return v;
    }

    bool flag(const QString& key, bool def) {
        const QString t = text(key).toLower();
        if (t.isEmpty()) return def;
        if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes")) return true;
        if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no")) return false;
        problem(key, QStringLiteral("%1 is not 0 or 1").arg(quoted(t)),
                def ? QStringLiteral("taken as 1") : QStringLiteral("taken as 0"));
        return def;
    }

    AlertSettings out;

private:
    const std::function<QString(const QString&)>& read_;
};

}  // namespace

AlertSettings parseAlertSettings(const std::function<QString(const QString& key)>& read) {
    using namespace alertkey;
    Parser p(read);
    AlertSettings& s = p.out;

    // E-mail.
    const QString mailOff = QStringLiteral("e-mail is off");
    MailChannel& m = s.mail;
    m.requireTls = p.flag(kRequireTls, false);
    if (p.url(kSmtpUrl, {QStringLiteral("smtp"), QStringLiteral("smtps")}, m.url, mailOff)) {
        m.on = true;
        m.user = p.text(kSmtpUser);
        for (const QChar c : m.user) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                p.problem(kSmtpUser, QStringLiteral("holds a control character"), mailOff);
                m.on = false;
                break;
            }
        }
        const QString from = p.text(kMailFrom);
        if (m.on && from.isEmpty()) {
            p.problem(kMailFrom, QStringLiteral("no sender address"), mailOff);
            m.on = false;
        } else if (m.on && !isMailAddress(from)) {
            p.problem(kMailFrom, QStringLiteral("%1 is not a mail address").arg(quoted(from)), mailOff);
            m.on = false;
        }
        m.from = from;
        if (m.on && !p.addresses(kMailTo, m.to, mailOff)) m.on = false;
        if (m.on && m.to.isEmpty()) {
            p.problem(kMailTo, QStringLiteral("no recipient"), mailOff);
            m.on = false;
        }
        if (m.on && !p.severity(kMailMinSeverity, m.minSeverity, mailOff)) m.on = false;
        m.kinds = p.kinds(kMailKinds);
        if (m.on && !p.addresses(kEscalateTo, m.escalateTo, QStringLiteral("escalation is off"))) m.escalateTo.clear();
    }

    // Webhook.
    const QString hookOff = QStringLiteral("the webhook is off");
    WebhookChannel& w = s.webhook;
    if (p.url(kWebhookUrl, {QStringLiteral("http"), QStringLiteral("https")}, w.url, hookOff)) {
        w.on = p.severity(kWebhookMinSeverity, w.minSeverity, hookOff);
        w.kinds = p.kinds(kWebhookKinds);
    }

    // Desktop notification.
    s.desktop.on = p.flag(kNotify, true);
    if (s.desktop.on &&
        !p.severity(kNotifyMinSeverity, s.desktop.minSeverity, QStringLiteral("desktop notices are off")))
        s.desktop.on = false;

    // Dead-man's ping.
    const QString pingOff = QStringLiteral("the ping is off");
    if (p.url(kPingUrl, {QStringLiteral("http"), QStringLiteral("https")}, s.ping.url, pingOff)) {
        bool ok = true;
        s.ping.minutes = p.number(kPingMinutes, 5, 1, 1440, ok);
        s.ping.on = ok;
        if (!ok)
            p.problem(kPingMinutes,
                      QStringLiteral("%1 is not a whole number of minutes 1..1440").arg(quoted(p.text(kPingMinutes))),
                      pingOff);
    }

    // The trusted certificate: before the report, which needs the mail it may turn off.
    s.caFile = p.text(kCaFile);
    for (const QChar c : s.caFile) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            p.problem(kCaFile, QStringLiteral("holds a control character"),
                      QStringLiteral("e-mail, webhook and ping are off"));
            s.caFile.clear();
            m.on = w.on = s.ping.on = false;
            break;
        }
    }
    // Daily report.
    const QString report = p.text(kReportTime);
    if (!report.isEmpty()) {
        static const QRegularExpression hhmm(
            QRegularExpression::anchoredPattern(QStringLiteral(R"(([01]?[0-9]|2[0-3]):([0-5][0-9]))")));
        const auto match = hhmm.match(report);
        if (!match.hasMatch())
            p.problem(kReportTime, QStringLiteral("%1 is not a time HH:MM").arg(quoted(report)),
                      QStringLiteral("the daily report is off"));
        else if (!m.on)
            p.problem(kReportTime, QStringLiteral("the daily report goes by e-mail, which is off"),
                      QStringLiteral("the daily report is off"));
        else
            s.reportTime = QTime(match.captured(1).toInt(), match.captured(2).toInt());
    }

    s.stationName = p.text(kStationName).left(120);
    for (QChar& c : s.stationName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');

    // The rules: a bad value keeps its default.
    struct Rule {
        const QString& key;
        int& into;
        int def, lo, hi;
    };
    const Rule rules[] = {
        {kRepeatMinutes, s.repeatMinutes, 30, 0, 1440},
        {kEscalateMinutes, s.escalateMinutes, 15, 1, 1440},
        {kDigestLimit, s.digestLimit, 10, 1, 1000},
        {kDigestMinutes, s.digestMinutes, 5, 1, 1440},
    };
    for (const Rule& r : rules) {
        bool ok = true;
        r.into = p.number(r.key, r.def, r.lo, r.hi, ok);
        if (!ok)
            p.problem(r.key,
                      QStringLiteral("%1 is not a whole number %2..%3").arg(quoted(p.text(r.key))).arg(r.lo).arg(r.hi),
                      QStringLiteral("taken as %1").arg(r.def));
    }
    return s;
}

}  // namespace txw
