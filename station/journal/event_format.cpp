// Journal events as CSV, JSON lines and plain lines.
#include "station/journal/event_format.h"

#include "station/journal/journal_store.h"

#include <QJsonDocument>

namespace txw {
namespace {

// Turns one journal event into a line of text in one of three layouts, as UTF-8 bytes. For CSV, a
// subject or text first gets its apostrophe from defused() and is then quoted by csvField(), so
// the apostrophe lands inside the quotes. The three layouts take their time from isoTime(), and
// nothing is kept between calls.
QString defused(const QString& value) {
    if (!value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front())) return QLatin1Char('\'') + value;
    return value;
}

}  // namespace

QByteArray csvField(const QString& value) {
    QByteArray bytes = value.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        // The inner quotes are doubled before the outer pair goes on, or that pair would be
        // doubled too: a"b becomes "a""b".
        bytes.replace("\"", "\"\"");
        bytes.prepend('"');
        bytes.append('"');
    }
    return bytes;
}

QByteArray csvHeader() { return QByteArrayLiteral("time,kind,severity,subject,text,id,values\r\n"); }

QByteArray csvRecord(const JournalEvent& e) {
    QByteArray line;
    line += csvField(isoTime(e)) + ',';
    line += csvField(e.kind) + ',';
    line += csvField(e.severity) + ',';
    line += csvField(defused(e.subject)) + ',';
    line += csvField(defused(e.text)) + ',';
    line += QByteArray::number(e.id) + ',';
    line += csvField(QString::fromUtf8(QJsonDocument(e.values).toJson(QJsonDocument::Compact)));
    line += "\r\n";
    return line;
}

QByteArray jsonLine(const JournalEvent& e) {
    const QJsonObject o{{QStringLiteral("id"), e.id},           {QStringLiteral("time"), isoTime(e)},
                        {QStringLiteral("kind"), e.kind},       {QStringLiteral("severity"), e.severity},
                        {QStringLiteral("subject"), e.subject}, {QStringLiteral("text"), e.text},
                        {QStringLiteral("values"), e.values}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray plainLine(const JournalEvent& e) {
    QString text = e.text;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // leftJustified() pads but does not cut: a kind of more than 20 characters keeps its full
    // length and shifts what follows it.
    return (isoTime(e) + QStringLiteral("  ") + e.severity.leftJustified(8) + QLatin1Char(' ') +
            e.kind.leftJustified(20) + QLatin1Char(' ') + (e.subject.isEmpty() ? QStringLiteral("-") : e.subject) +
            QStringLiteral("  ") + text)
               .toUtf8() +
           '\n';
}

}  // namespace txw
