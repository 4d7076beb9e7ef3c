/*
 * Fills a journal with generated events in blocks of up to 10000, so memory stays bounded however
 * many are asked for. The event's running number decides its time, kind, severity and temperature.
 */
#include "bench/journal_fill.h"

#include "station/journal/journal_store.h"

#include <QSqlDatabase>

namespace txbench {

bool fillJournal(const QString& path, int events, QString* error) {
    const QString connection = QStringLiteral("bench-fill");
    if (auto e = txw::openJournalForWriting(path, connection)) {
        if (error) *error = e->text();
        return false;
    }
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        static const char* kinds[] = {"alarm.raised", "alarm.cleared", "telemetry.lost",   "telemetry.restored",
                                      "set.sent",     "login.ok",      "settings.changed", "serial.lost"};
        static const char* severities[] = {"critical", "info", "warning", "info", "info", "info", "info", "warning"};
        // The last event falls 63 s before now; a million events reach back about 729 days. The LL
        // keeps the product from overflowing an int.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-63LL * events);
        for (int done = 0; ok && done < events;) {
            QList<txw::JournalEvent> rows;
            const int block = std::min(10000, events - done);
            rows.reserve(block);
            for (int i = 0; i < block; ++i, ++done) {
                txw::JournalEvent e;
                e.time = start.addSecs(done * 63LL);
                // The same index picks kind and severity, so the pairs stay fixed: number 8 is
                // again a critical alarm.raised.
                e.kind = QLatin1String(kinds[done % 8]);
                e.severity = QLatin1String(severities[done % 8]);
                e.subject = QStringLiteral("temperature");
                // Runs from 0.0 to 59.9 in tenths, then repeats every 600 events.
                e.text = QStringLiteral("Alarm temperature raised: temperature %1 °C").arg(done % 600 / 10.0);
                rows.push_back(std::move(e));
            }
            if (auto e = txw::insertEvents(db, rows)) {
                if (error) *error = e->text();
                // Ends the loop, yet the connection is still closed and removed below.
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

}  // namespace txbench
