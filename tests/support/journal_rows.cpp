/*
 * Loads a whole journal into a list through a named database connection that lasts for one call.
 */
#include "tests/support/journal_rows.h"

#include "station/journal/journal_store.h"

#include <QSqlDatabase>

namespace txwtest {

QList<txw::JournalEvent> readJournal(const QString& path) {
    static int n = 0;
    const QString name = QStringLiteral("journal-rows-%1").arg(++n);
    QList<txw::JournalEvent> rows;
    if (!txw::openJournalReadOnly(path, name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        txw::JournalQuery q;
        q.limit = 0;
        q.oldestFirst = true;
        txw::queryEvents(db, q, rows);
        db.close();
    }
    // The handle above has gone out of scope, as Qt requires before a connection is removed.
    QSqlDatabase::removeDatabase(name);
    return rows;
}

}  // namespace txwtest
