/*
 * Turns an alert and the transmitter's readings into the words and bytes that go out. The raw
 * readings become a JSON object first, and both the plain text and the webhook body are built from
 * that object, so the two show the same figures. The title is made in one place and serves as the
 * webhook's text fields as well as whatever subject a caller gives the mail. Nothing here keeps
 * state, but an alert has to carry at least one event, because the title and the webhook body read
 * the first or last one without a check.
 */
#include "station/alerts/alert_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>

namespace txw {

QJsonObject readingsJson(const TxReadings& r) {
    QJsonObject o;
    o.insert(QStringLiteral("valid"), r.valid);
    // Blanked readings leave the object with this one key, which readingsText tests before it
    // looks for figures.
    if (!r.valid) return o;
    // The raw values are scaled integers: a freq of 10150 becomes 101.5 MHz and a forward of 1234
    // becomes 123.4 W. The divisor is a floating-point number so that the fraction survives.
    o.insert(QStringLiteral("frequency_mhz"), r.freq / 100.0);
    o.insert(QStringLiteral("forward_w"), r.forward / 10.0);
    o.insert(QStringLiteral("reflected_w"), r.reflect / 10.0);
    o.insert(QStringLiteral("temperature_c"), r.temp / 10.0);
    o.insert(QStringLiteral("supply_v"), r.volt / 10.0);
    o.insert(QStringLiteral("current_a"), r.current / 10.0);
    o.insert(QStringLiteral("modulation"), r.mod);
    o.insert(QStringLiteral("audio_left"), r.audioLeft);
    o.insert(QStringLiteral("audio_right"), r.audioRight);
    return o;
}

namespace {

Severity highest(const Alert& alert) {
    // Starting at Info gives an empty list a result too. The maximum relies on Severity's values
    // rising with urgency.
    Severity s = Severity::Info;
    for (const JournalEvent& e : alert.events) s = std::max(s, eventSeverity(e));
    return s;
}

QString reasonName(AlertReason reason) {
    switch (reason) {
    case AlertReason::Event:
        return QStringLiteral("event");
    case AlertReason::Repeat:
        return QStringLiteral("repeat");
    case AlertReason::Escalation:
        return QStringLiteral("escalation");
    case AlertReason::Digest:
        return QStringLiteral("digest");
    }
    return QString();
}

QString eventLine(const JournalEvent& e) {
    // All four values go into one arg call, which replaces the markers in a single pass; a "%1"
    // inside an event's text therefore stays as it is. An event without a text is told by its
    // subject.
    return QStringLiteral("%1  %2  %3  %4")
        .arg(e.time.toUTC().toString(Qt::ISODate), e.severity.toUpper(), e.kind, e.text.isEmpty() ? e.subject : e.text);
}

QJsonObject eventJson(const JournalEvent& e) {
    QJsonObject o;
    o.insert(QStringLiteral("id"), e.id);
    o.insert(QStringLiteral("time"), e.time.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("kind"), e.kind);
    o.insert(QStringLiteral("severity"), e.severity);
    o.insert(QStringLiteral("subject"), e.subject);
    o.insert(QStringLiteral("text"), e.text);
    o.insert(QStringLiteral("values"), e.values);
    return o;
}

QString readingsText(const QJsonObject& r) {
    // An object without the key also reads as not valid.
    if (!r.value(QStringLiteral("valid")).toBool()) return QStringLiteral("Readings: none (telemetry blanked)\n");
    const QLocale c = QLocale::c();
    // The keys must match those readingsJson writes, as a key that is not found shows as 0 and not
    // as an error.
    auto n = [&](const char* key, int decimals) {
        return c.toString(r.value(QLatin1String(key)).toDouble(), 'f', decimals);
    };
    return QStringLiteral(
               "Readings at the time:\n"
               "  Frequency    %1 MHz\n  Forward      %2 W\n  Reflected    %3 W\n"
               "  Temperature  %4 C\n  Supply       %5 V\n  Current      %6 A\n"
               "  Modulation   %7\n  Audio L/R    %8 / %9\n")
        .arg(n("frequency_mhz", 2), n("forward_w", 1), n("reflected_w", 1), n("temperature_c", 1), n("supply_v", 1),
             n("current_a", 1), n("modulation", 0), n("audio_left", 0), n("audio_right", 0));
}

// Control characters fail the test as well as letters beyond ASCII; an empty string passes.
bool isAscii(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

// Header values never carry a line break: that would start a header of its own.
QString oneLine(QString s) {
    // Each control character becomes one space, so CR LF turns into two and the length stays the
    // same.
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
    return s;
}

}  // namespace

QString alertTitle(const Alert& alert, const QString& stationName) {
    QString what;
    if (alert.reason == AlertReason::Digest) {
        // A digest lists its events in the order they were held, so the last is the newest.
        what = QStringLiteral("%1 events, the latest %2").arg(alert.events.size()).arg(alert.events.last().kind);
    } else {
        const JournalEvent& e = alert.events.first();
        what = QStringLiteral("%1 %2: %3").arg(e.severity.toUpper(), e.kind, e.text.isEmpty() ? e.subject : e.text);
        if (alert.reason == AlertReason::Repeat) what = QStringLiteral("Still unacknowledged: ") + what;
        if (alert.reason == AlertReason::Escalation) what = QStringLiteral("Escalated, unacknowledged: ") + what;
    }
    // The whole line is cleaned at the end because the station name and the event's text may both
    // contain line breaks.
    return oneLine(stationName.isEmpty() ? what : QStringLiteral("[%1] %2").arg(stationName, what));
}

QString alertText(const Alert& alert, const QJsonObject& readings) {
    QString text;
    if (alert.reason == AlertReason::Digest)
        text += QStringLiteral("Events came faster than the limit; here they are in one message:\n\n");
    for (const JournalEvent& e : alert.events) text += eventLine(e) + QLatin1Char('\n');
    text += QLatin1Char('\n') + readingsText(readings);
    if (alert.reason == AlertReason::Repeat || alert.reason == AlertReason::Escalation)
        text += QStringLiteral("\nThe alarm has not been acknowledged at the station.\n");
    return text;
}

QByteArray mailMessage(const MailEnvelope& mail) {
    QByteArray out;
    // Each address, subject and id passes through oneLine here, so callers need not clean their
    // values.
    auto header = [&](const char* name, const QString& value) {
        out += name;
        out += ": ";
        out += oneLine(value).toUtf8();
        out += "\r\n";
    };
    // The C locale gives the English day and month names that mail requires, and the change to UTC
    // is what makes the fixed +0000 true.
    header("Date", QLocale::c().toString(mail.date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
                       QStringLiteral(" +0000"));
    header("From", mail.from);
    header("To", mail.to.join(QStringLiteral(", ")));
    // Flattened before the test: isAscii refuses control characters, and once the subject is
    // Base64 the cleaning in header could no longer find a line break in it.
    const QString subject = oneLine(mail.subject);
    if (isAscii(subject))
        header("Subject", subject);
    else
        header("Subject", QStringLiteral("=?UTF-8?B?%1?=").arg(QString::fromLatin1(subject.toUtf8().toBase64())));
    header("Message-ID", QLatin1Char('<') + mail.messageId + QLatin1Char('>'));
    // The empty line at the end closes the headers. The body follows as raw UTF-8, hence 8bit.
    out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    QString body = mail.text;
    // Without this step a line that already ends in CR LF would leave with a doubled CR. "a\r\nb"
    // becomes two lines, each then ended by one CR LF.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

QByteArray webhookBody(const Alert& alert, const QString& stationName, const TxReadings& readings, qint64 transmitterId,
                       const QString& uid) {
    const QJsonObject r = readingsJson(readings);
    const QString title = alertTitle(alert, stationName);
    QJsonArray events;
    for (const JournalEvent& e : alert.events) events.append(eventJson(e));
    QJsonObject o;
    o.insert(QStringLiteral("id"), uid);
    o.insert(QStringLiteral("reason"), reasonName(alert.reason));
    o.insert(QStringLiteral("station"), stationName);
    // An unknown transmitter is sent as null, so the key is there in either case.
    o.insert(QStringLiteral("transmitter_id"), transmitterId >= 0 ? QJsonValue(transmitterId) : QJsonValue());
    o.insert(QStringLiteral("severity"), severityName(highest(alert)));
    // The newest event dates the message, which matters for a digest that spans several minutes.
    o.insert(QStringLiteral("time"), alert.events.last().time.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("title"), title);
    // The same line under the names that common chat and push services read.
    o.insert(QStringLiteral("text"), title);
    o.insert(QStringLiteral("message"), title);
    o.insert(QStringLiteral("content"), title);
    o.insert(QStringLiteral("events"), events);
    o.insert(QStringLiteral("readings"), r);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace txw
