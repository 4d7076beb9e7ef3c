/*
 * Formats messages as single lines with a priority prefix and writes them to standard error. Once
 * installed, the Qt message handler maps each message type to a priority and passes the text to
 * serviceLog(), which code can also call directly.
 */
#include "station/shell/service_log.h"

#include <unistd.h>

#include <cstdio>

namespace txw {

// For example, a warning "port\nlost\n" becomes "<4>txwatch: port lost" and one line break:
// trailing breaks are cut first, so they leave no blanks, and inner ones are replaced.
QByteArray serviceLogLine(LogPriority priority, const QString& text) {
    QByteArray line = '<' + QByteArray::number(static_cast<int>(priority)) + ">txwatch: ";
    // Messages written for a terminal name the program already.
    QString flat = text.startsWith(QLatin1String("txwatch: ")) ? text.mid(9) : text;
    while (flat.endsWith(QLatin1Char('\n'))) flat.chop(1);
    for (QChar& c : flat) {
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    }
    line += flat.toUtf8();
    line += '\n';
    return line;
}

LogPriority priorityOf(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return LogPriority::Debug;
    case QtInfoMsg:
        return LogPriority::Info;
    case QtWarningMsg:
        return LogPriority::Warning;
    case QtCriticalMsg:
        return LogPriority::Error;
    case QtFatalMsg:
        return LogPriority::Critical;
    }
    // Reached only by a value outside the cases above.
    return LogPriority::Warning;
}

void serviceLog(LogPriority priority, const QString& text) {
    const QByteArray line = serviceLogLine(priority, text);
    // One write per line: lines of two threads never interleave.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.constData(), static_cast<size_t>(line.size()));
}

void installServiceLog() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Qt's own categories ("qt.network.ssl") name where a message comes from.
        const QLatin1StringView category(context.category ? context.category : "");
        // "default" is the category of plain qDebug() and its kin, and says nothing about the
        // origin.
        const bool named = !category.isEmpty() && category != QLatin1StringView("default");
        serviceLog(priorityOf(type), named ? category + QStringLiteral(": ") + text : text);
    });
}

}  // namespace txw
