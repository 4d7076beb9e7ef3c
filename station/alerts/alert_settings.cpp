#include "station/alerts/alert_settings.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace txw {

// The domain needs no dot, so root@localhost passes, while a..b@host fails because each dot must
// be followed by a permitted character. The length is tested first, so the pattern never runs on
// more than 254 characters.
bool isMailAddress(const QString& text) {
    // Deliberately narrower than RFC 5321: what a station's operators type, and nothing that
    // could break out of a header or an SMTP command (no spaces, brackets, quotes or controls).
    // Anchored as a whole: a plain "$" would let a trailing line break through.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        R"([A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*)")));
    return text.size() <= 254 && re.match(text).hasMatch();
}

namespace {

// Makes a setting's raw text fit for a one-line message: at most 80 characters are shown, with
// "..." added when something was cut, and a tab comes out as \x09.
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

// Holds the lookup and the settings under construction. A helper that fails has normally written
// its message already, so callers just switch the channel off; number() is the exception.
class Parser {
public:
    explicit Parser(const std::function<QString(const QString&)>& read) : read_(read) {}

    QString text(const QString& key) const { return read_(key).trimmed(); }

    // The three texts go into one arg() call on purpose: it substitutes them in a single pass, so
    // a "%1" typed by the user is not taken for a placeholder.
    void problem(const QString& key, const QString& why, const QString& consequence) {
        out.problems << QStringLiteral("[Alerts] %1: %2; %3").arg(key, why, consequence);
    }

    // An absolute URL with one of the schemes, a host and a port within range; empty: nullopt
    // with no message (the channel is simply off).
    bool url(const QString& key, const QStringList& schemes, QString& into, const QString& off) {
        // The target is written at the very end, so a refused URL leaves it untouched. The checks
        // run from the specific to the general, so that the message names the actual mistake
        // before the plain "not a URL" answer is reached.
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
            // The length is tested before the conversion, so a long run of digits cannot overflow
            // toInt(). 70000 has five digits and is caught by the comparison instead.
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
            // This message gives advice only and repeats no part of the URL, since the text would
            // contain the password.
            problem(key, QStringLiteral("the URL carries a user or password (%1)").arg(advice), off);
            return false;
        }
        // Keeps the text as typed, apart from outer blanks, rather than QUrl's normalised form.
        into = t;
        return true;
    }

    // An empty value counts as success and leaves the target alone, so the default from the
    // settings struct stands. False means a bad word, already reported.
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

    // All or nothing: "a@x, ,b@y" gives two addresses, but one bad entry empties the whole list.
    // An empty setting succeeds with an empty list, so a caller that needs a recipient must test
    // for that itself.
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

    // The names are not checked against any list of kinds, so a misspelt one is kept without a
    // message.
    QStringList kinds(const QString& key) const {
        QStringList list;
        for (const QString& part : text(key).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!part.trimmed().isEmpty()) list << part.trimmed();
        return list;
    }

    // A whole number within bounds, else the default with a message.
    int number(const QString& key, int def, int lo, int hi, bool& ok) {
        // Writes no message itself; a false ok tells the caller to do so, because the consequences
        // differ: the ping goes off, while a rule keeps its default. Empty text is no error and
        // gives the default.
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

    // A word that is not understood is reported but still yields the default, so a flag by itself
    // never turns a channel off through a typing error.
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
    // A reference, not a copy: the lookup must outlive the parser, so do not construct one from a
    // temporary.
    const std::function<QString(const QString&)>& read_;
};

// A character that has no place in a setting's text: a control character.
bool hasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

using namespace alertkey;

void readMail(Parser& p) {
    const QString mailOff = QStringLiteral("e-mail is off");
    MailChannel& m = p.out.mail;
    m.requireTls = p.flag(kRequireTls, false);
    if (!p.url(kSmtpUrl, {QStringLiteral("smtp"), QStringLiteral("smtps")}, m.url, mailOff)) return;
    m.on = true;
    m.user = p.text(kSmtpUser);
    if (hasControl(m.user)) {
        p.problem(kSmtpUser, QStringLiteral("holds a control character"), mailOff);
        m.on = false;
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

void readWebhook(Parser& p) {
    const QString hookOff = QStringLiteral("the webhook is off");
    WebhookChannel& w = p.out.webhook;
    if (p.url(kWebhookUrl, {QStringLiteral("http"), QStringLiteral("https")}, w.url, hookOff)) {
        w.on = p.severity(kWebhookMinSeverity, w.minSeverity, hookOff);
        w.kinds = p.kinds(kWebhookKinds);
    }
}

void readDesktop(Parser& p) {
    DesktopChannel& d = p.out.desktop;
    d.on = p.flag(kNotify, true);
    if (d.on && !p.severity(kNotifyMinSeverity, d.minSeverity, QStringLiteral("desktop notices are off")))
        d.on = false;
}

// The dead-man's ping.
void readPing(Parser& p) {
    const QString pingOff = QStringLiteral("the ping is off");
    PingChannel& ping = p.out.ping;
    if (!p.url(kPingUrl, {QStringLiteral("http"), QStringLiteral("https")}, ping.url, pingOff)) return;
    bool ok = true;
    ping.minutes = p.number(kPingMinutes, 5, 1, 1440, ok);
    ping.on = ok;
    if (!ok)
        p.problem(kPingMinutes,
                  QStringLiteral("%1 is not a whole number of minutes 1..1440").arg(quoted(p.text(kPingMinutes))),
                  pingOff);
}

// The trusted certificate; a bad one turns off every channel that would trust it.
void readCaFile(Parser& p) {
    AlertSettings& s = p.out;
    s.caFile = p.text(kCaFile);
    if (!hasControl(s.caFile)) return;
    p.problem(kCaFile, QStringLiteral("holds a control character"), QStringLiteral("e-mail, webhook and ping are off"));
    s.caFile.clear();
    s.mail.on = s.webhook.on = s.ping.on = false;
}

// The daily report: a time HH:MM, sent by e-mail.
void readReport(Parser& p) {
    const QString report = p.text(kReportTime);
    if (report.isEmpty()) return;
    static const QRegularExpression hhmm(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(([01]?[0-9]|2[0-3]):([0-5][0-9]))")));
    const auto match = hhmm.match(report);
    if (!match.hasMatch())
        p.problem(kReportTime, QStringLiteral("%1 is not a time HH:MM").arg(quoted(report)),
                  QStringLiteral("the daily report is off"));
    else if (!p.out.mail.on)
        p.problem(kReportTime, QStringLiteral("the daily report goes by e-mail, which is off"),
                  QStringLiteral("the daily report is off"));
    else
        p.out.reportTime = QTime(match.captured(1).toInt(), match.captured(2).toInt());
}

// The station's name in the messages: one line of 120 characters at the most.
void readStationName(Parser& p) {
    QString& name = p.out.stationName;
    name = p.text(kStationName).left(120);
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
}

// The repeat, the escalation and the digest: a bad value keeps its default.
void readRules(Parser& p) {
    AlertSettings& s = p.out;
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
}

}  // namespace

AlertSettings parseAlertSettings(const std::function<QString(const QString& key)>& read) {
    Parser p(read);
    readMail(p);
    readWebhook(p);
    readDesktop(p);
    readPing(p);
    // Before the report, which needs the mail that a bad certificate turns off.
    readCaFile(p);
    readReport(p);
    readStationName(p);
    readRules(p);
    return p.out;
}

}  // namespace txw
