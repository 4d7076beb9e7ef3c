// The journal's database: an SQLite file in WAL mode, one row per event, its schema versioned
// with PRAGMA user_version and migrated forward. These functions work on one connection in the
// calling thread; the station writes through Journal (its own thread), the command-line reader
// and the viewer read with them.
#pragma once

#include "station/core/status_log.h"  // journalPath(), the journal file's rule
#include "station/events/event_kinds.h"
#include "station/events/journal_event.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace txw {

inline constexpr int kJournalSchemaVersion = 2;

// A failure of the journal's database: a number (the SQLite code when there is one, else -1)
// and a description.
struct JournalError {
    int number = 0;
    QString description;
    bool full = false;     // the disk or the file-size limit is reached: try again later
    bool damaged = false;  // not a database, a corrupt one or one without the events: to be moved aside
    bool newer = false;    // written by a newer version without what this one needs (with damaged)
    QString text() const { return QStringLiteral("journal error %1: %2").arg(number).arg(description); }
};

// True when the file at `path` is missing, empty or begins with the SQLite header.
bool looksLikeDatabase(const QString& path);

// Moves the file and its -wal and -shm companions aside to "<path>.<reason>-<UTC stamp>"
// ("broken", or "newer" for a file of a newer version), never over an existing file; returns
// the new name of the main file, or an empty text on failure.
QString moveAside(const QString& path, const QDateTime& nowUtc, const QString& reason = QStringLiteral("broken"));

// Opens (creating when missing) the journal for writing on a connection named `connection`:
// WAL, full synchronous commits, the schema migrated to kJournalSchemaVersion. Returns an
// error when the file cannot be used; the connection is then closed.
std::optional<JournalError> openJournalForWriting(const QString& path, const QString& connection);

// Looks at an existing file without changing it: an error (with `damaged`, and `newer` for a
// newer version's) when it is not a journal this program can use; nothing for a usable one or
// for none at all.
std::optional<JournalError> inspectJournal(const QString& path);

// Opens an existing journal read-only (a reader never writes and never blocks the station).
std::optional<JournalError> openJournalReadOnly(const QString& path, const QString& connection);

// Writes the events in one transaction and sets their ids.
std::optional<JournalError> insertEvents(QSqlDatabase& db, QList<JournalEvent>& events);

struct JournalQuery {
    QDateTime from;              // inclusive; invalid: no bound
    QDateTime until;             // exclusive; invalid: no bound
    QStringList kinds;           // kinds or families, as kindMatches() takes them; empty: all
    QStringList severities;      // empty: all
    QString text;                // found in the subject or the text, without regard to case
    qint64 afterId = 0;          // only rows with a larger id (following a journal)
    int limit = 1000;            // 0: no limit
    bool oldestFirst = false;    // newest first unless asked
    bool newestOfLimit = false;  // with oldestFirst and a limit: the newest `limit`, oldest first
};

// The events that match, newest first (or oldest first when asked), at most `limit`.
std::optional<JournalError> queryEvents(QSqlDatabase& db, const JournalQuery& query, QList<JournalEvent>& out);

// The same, handed to `each` one at a time as they are read, so that no more than one event
// is held whatever the journal's size; `each` returns false to stop.
std::optional<JournalError> forEachEvent(QSqlDatabase& db, const JournalQuery& query,
                                         const std::function<bool(const JournalEvent&)>& each);

// Whether `event` is one that `query` finds (its time range, kinds, severities and text; the
// limit aside): the viewer puts a new event in its list with it.
bool matchesQuery(const JournalQuery& query, const JournalEvent& event);

// One small step of retention: deletes at most `batch` rows older than `keepDays` days before
// `nowUtc` or beyond the newest `keepRows`. Returns the rows deleted (0 when nothing is due).
int pruneStep(QSqlDatabase& db, const QDateTime& nowUtc, int keepDays, qint64 keepRows, int batch,
              std::optional<JournalError>* error = nullptr);

// The time of an event as ISO 8601 with its local offset: "2026-03-14T03:12:05+01:00".
QString isoTime(const JournalEvent& event);

}  // namespace txw
