/*
 * Puts a handler in front of Qt's message output that picks out the messages of Qt's SQL classes
 * and passes the rest on unchanged. An SQL message is dropped if its level is switched off in this
 * module's category or its text was already said; otherwise it goes to the earlier handler under
 * that category. The set of texts said is shared by all threads and guarded by a mutex.
 */
#include "station/core/qt_messages.h"

#include <QLoggingCategory>
#include <QSet>
#include <QString>

#include <mutex>

namespace txw {
namespace {

Q_LOGGING_CATEGORY(lcSql, "txwatch.sql")

QtMessageHandler previous = nullptr;
constexpr qsizetype kRememberedTexts = 256;  // distinct texts said once; beyond that, each again

bool enabledFor(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return lcSql().isDebugEnabled();
    case QtInfoMsg:
        return lcSql().isInfoEnabled();
    case QtWarningMsg:
        return lcSql().isWarningEnabled();
    case QtCriticalMsg:
    case QtFatalMsg:
        return lcSql().isCriticalEnabled();
    }
    return true;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Fatal messages skip the filter, so the reason for an abort is not lost as a repeat.
    if (type != QtFatalMsg && isQtSqlMessage(context.category, text)) {
        // Tested before the text is remembered: a message silenced now can still be said once if
        // the category is enabled later.
        if (!enabledFor(type)) return;
        static std::mutex mutex;
        static QSet<QString> said;
        {
            // The lock covers the set alone and is released before the earlier handler runs.
            const std::lock_guard lock(mutex);
            if (said.contains(text)) return;
            if (said.size() < kRememberedTexts) said.insert(text);
        }
        QMessageLogContext moved(context.file, context.line, context.function, lcSql().categoryName());
        previous(type, moved, text);
        return;
    }
    previous(type, context, text);
}

}  // namespace

bool isQtSqlMessage(const char* category, const QString& text) {
    // A message without a category is treated as one of the default category.
    const QLatin1String name(category ? category : "default");
    if (name.startsWith(QLatin1String("qt.sql"))) return true;
    return name == QLatin1String("default") &&
           (text.startsWith(QLatin1String("QSql")) || text.startsWith(QLatin1String("QSQLite")));
}

void routeQtMessages() {
    static std::once_flag once;
    // A second installation would get `handle` back as the earlier handler, which would then call
    // itself without end.
    std::call_once(once, [] { previous = qInstallMessageHandler(handle); });
}

}  // namespace txw
