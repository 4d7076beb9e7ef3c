// txwatch-events: prints the station's event journal for scripts and cron, read-only.
#include "station/core/settings_store.h"
#include "station/journal/event_format.h"
#include "station/journal/journal_store.h"
#include "tools/txwatch-events/cli_options.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// Prints the journal's events to stdout in the chosen format, and with --follow goes on to poll
// for newer ones. main settles usage errors, help and version first, then hands over to run, which
// opens the journal under the connection name "events" and streams the stored events. The highest
// id printed there is where the polling takes up. The connection may be removed only after run has
// returned, because run's own database handle and queries must be gone by then.
void write(const QByteArray& bytes) { std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout); }

QByteArray formatted(const txw::JournalEvent& e, txw::EventsFormat format) {
    switch (format) {
    case txw::EventsFormat::Csv:
        return txw::csvRecord(e);
    case txw::EventsFormat::Json:
        return txw::jsonLine(e);
    case txw::EventsFormat::Plain:
        // Plain leaves the switch for the return below. Without a default case, compilers that
        // check switches can point out a format added later.
        break;
    }
    return txw::plainLine(e);
}

int run(const txw::EventsOptions& options) {
    const QString path = options.file.isEmpty() ? txw::journalPath(txw::SettingsStore()) : options.file;
    const QString connection = QStringLiteral("events");
    if (auto e = txw::openJournalReadOnly(path, connection)) {
        std::fprintf(stderr, "txwatch-events: %s\n", qPrintable(e->text()));
        return 1;
    }
    // The false keeps Qt from opening the connection again; it was opened just above.
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (options.format == txw::EventsFormat::Csv) write(txw::csvHeader());
    // Oldest first (with --limit the newest `limit`), each event printed as it is read, so that
    // the memory stays the same whatever the journal's size.
    txw::JournalQuery all = options.query;
    all.oldestFirst = true;
    all.newestOfLimit = true;
    // The highest id, not the last one printed, since the output order need not be the order of
    // the ids.
    qint64 lastId = 0;
    if (auto e = txw::forEachEvent(db, all, [&](const txw::JournalEvent& ev) {
            write(formatted(ev, options.format));
            lastId = std::max(lastId, ev.id);
            return true;
        })) {
        std::fprintf(stderr, "txwatch-events: %s\n", qPrintable(e->text()));
        return 1;
    }
    // Output to a pipe is buffered, so without this a follower would not see the stored events
    // until much later.
    std::fflush(stdout);
    if (!options.follow) return 0;
    // Nothing matched, so the follow starts after the newest event of any kind. coalesce turns the
    // null maximum of an empty table into 0.
    if (lastId == 0) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT coalesce(max(id), 0) FROM events")) && q.next())
            lastId = q.value(0).toLongLong();
    }
    txw::JournalQuery next = options.query;
    // --limit applies to the stored events only; kept here, it could cut new events out of a poll.
    next.limit = 0;
    next.oldestFirst = true;
    next.from = QDateTime();  // what comes is new; --until still ends the follow
    for (;;) {
        QThread::msleep(500);
        next.afterId = lastId;
        QList<txw::JournalEvent> fresh;
        if (auto e = txw::queryEvents(db, next, fresh)) {
            std::fprintf(stderr, "txwatch-events: %s\n", qPrintable(e->text()));
            return 1;
        }
        std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        for (const auto& ev : fresh) {
            // Stands in for the lower time bound taken out of the query above: an event recorded
            // now but dated before --since is not printed.
            if (options.query.from.isValid() && ev.time < options.query.from) continue;
            write(formatted(ev, options.format));
            lastId = std::max(lastId, ev.id);
        }
        if (!fresh.isEmpty()) std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const txw::EventsOptions options = txw::parseEventsOptions(app.arguments(), QDateTime::currentDateTimeUtc());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "txwatch-events: %s\n%s", qPrintable(options.error), qPrintable(txw::eventsUsage()));
        return 2;
    }
    if (options.help) {
        write(txw::eventsUsage().toUtf8());
        return 0;
    }
    if (options.version) {
        write(QByteArrayLiteral("txwatch-events " TXWATCH_VERSION "\n"));
        return 0;
    }
    const int status = run(options);
    QSqlDatabase::removeDatabase(QStringLiteral("events"));
    return status;
}
