// The journal's database on one connection.
#include "station/journal/journal_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimeZone>
#include <QVariant>

#include <atomic>

namespace txw {
namespace {

// Opens, migrates, checks, fills, reads and prunes the SQLite journal through named Qt SQL
// connections. Both open functions go through openWith(), leave an open connection under the
// caller's name on success, and the row functions then work on that connection. Writing migrates
// the schema before checkEvents() judges it, while reading takes the schema as it finds it. SQLite
// failures pass through errorOf(), whose full and damaged flags tell callers whether to wait or to
// move the file aside. forEachEvent() turns a JournalQuery into SQL, and matchesQuery() applies
// the same filters in memory, so a change to one belongs in the other.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteFull = 13;
constexpr int kSqliteIoErr = 10;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADb = 26;

// The number keeps SQLite's extended code, while the flags are decided on its low byte, the
// primary code: 522 is 2 * 256 + 10, so it counts as an I/O error. A native code that is not a
// number becomes -1 and is left unmasked, since masking would turn it into 255.
JournalError errorOf(const QSqlError& e, const QString& what) {
    bool ok = false;
    int code = e.nativeErrorCode().toInt(&ok);
    if (!ok) code = -1;
    const int primary = code > 0 ? (code & 0xff) : code;
    JournalError err{code, what + QStringLiteral(": ") + e.text()};
    // A write past the file-size limit shows as an I/O error, a full disk as SQLITE_FULL.
    err.full = primary == kSqliteFull || primary == kSqliteIoErr;
    err.damaged = primary == kSqliteCorrupt || primary == kSqliteNotADb;
    return err;
}

std::optional<JournalError> exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) return errorOf(q.lastError(), sql);
    return std::nullopt;
}

// Forward migrations: step n takes a file of version n to version n + 1. A newer file than
// this program knows is used as it is (later versions only add).
const QStringList kMigrations[] = {
    {
        QStringLiteral("CREATE TABLE IF NOT EXISTS events ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " time_utc INTEGER NOT NULL,"  // milliseconds since 1970 UTC
                       " utc_offset INTEGER NOT NULL DEFAULT 0,"
                       " kind TEXT NOT NULL,"
                       " severity TEXT NOT NULL,"
                       " subject TEXT NOT NULL DEFAULT '',"
                       " text TEXT NOT NULL DEFAULT '',"
                       " data TEXT NOT NULL DEFAULT '{}')"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS events_time ON events(time_utc)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS events_kind_time ON events(kind, time_utc)"),
    },
    // 2: a trigram index of the subjects and texts, so that a text filter does not read every row.
    {
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS events_text USING fts5("
                       "subject, text, content='events', content_rowid='id', tokenize='trigram')"),
        QStringLiteral("INSERT INTO events_text(events_text) VALUES('rebuild')"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS events_text_insert AFTER INSERT ON events BEGIN"
                       " INSERT INTO events_text(rowid, subject, text) VALUES (new.id, new.subject, new.text); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS events_text_delete AFTER DELETE ON events BEGIN"
                       " INSERT INTO events_text(events_text, rowid, subject, text)"
                       " VALUES ('delete', old.id, old.subject, old.text); END"),
    },
};

// Asks the schema itself rather than user_version, so a file opened read-only before its migration
// is handled by what it really holds. A failed query counts as no index, which sends the search to
// the slower LIKE.
bool hasTextIndex(QSqlDatabase& db) {
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'events_text'")) &&
           q.next();
}

// Runs each missing step in its own transaction, so a failure in step 2 keeps a finished step 1
// and the next open resumes there. A file at version 0 runs both steps; one at version 3 skips the
// loop.
std::optional<JournalError> migrate(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return errorOf(q.lastError(), QStringLiteral("reading the schema version"));
    int version = q.value(0).toInt();
    // Ends the read before the migration's transactions begin.
    q.finish();
    // This count comes from the list of steps, while checkEvents() compares with
    // kJournalSchemaVersion: a new step needs both raised together.
    const int known = static_cast<int>(std::size(kMigrations));
    while (version < known) {
        if (!db.transaction()) return errorOf(db.lastError(), QStringLiteral("begin migration"));
        for (const QString& sql : kMigrations[version]) {
            if (auto e = exec(db, sql)) {
                db.rollback();
                return e;
            }
        }
        ++version;
        if (auto e = exec(db, QStringLiteral("PRAGMA user_version = %1").arg(version))) {
            db.rollback();
            return e;
        }
        if (!db.commit()) return errorOf(db.lastError(), QStringLiteral("commit migration"));
    }
    return std::nullopt;
}

// A null text would be bound as NULL.
QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// The backslash goes first: done last, it would double the backslashes just added for % and _, and
// the wildcards would work again. The text 50%_a becomes 50\%\_a, matching the ESCAPE clause in
// forEachEvent().
QString escapeLike(QString s) {
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    s.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return s;
}

// The text searched for: up to a NUL, which neither the index nor LIKE can take (a C string
// ends there), so that the search and the match of a new event agree.
QString searchedText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// GLOB has no escape character, so a special character is wrapped in a class of its own: a[b*
// becomes a[[]b[*]. A lone closing bracket has no special meaning outside a class and stays as it
// is.
QString escapeGlob(const QString& s) {
    QString out;
    for (const QChar c : s) {
        if (c == u'*' || c == u'?' || c == u'[')
            out += QLatin1Char('[') + c + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

std::optional<JournalError> openWith(const QString& path, const QString& connection, const QString& options) {
    // A name already registered is reused, because adding it again would replace the connection
    // and invalidate queries on it. The false keeps database() from opening it before the path and
    // the options are set, as both take effect at open.
    QSqlDatabase db = QSqlDatabase::contains(connection)
                          ? QSqlDatabase::database(connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    if (!db.isValid()) return JournalError{-1, QStringLiteral("the SQLite driver of Qt SQL is not installed")};
    db.setDatabaseName(path);
    db.setConnectOptions(options);
    if (!db.open()) return errorOf(db.lastError(), QStringLiteral("opening ") + path);
    return std::nullopt;
}

// Whether the file holds the events table with the columns this program reads and writes; a
// file that does not is no journal this program can use (a newer version's, or a damaged one).
// A failure to read the schema (a busy file) is said as it is, never taken for a missing table.
std::optional<JournalError> checkEvents(QSqlDatabase& db, const QString& path) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return errorOf(q.lastError(), QStringLiteral("reading the schema version of ") + path);
    const int version = q.value(0).toInt();
    q.finish();
    if (!q.exec(QStringLiteral("PRAGMA table_info(events)")))
        return errorOf(q.lastError(), QStringLiteral("reading the schema of ") + path);
    QStringList columns;
    while (q.next()) columns << q.value(1).toString();
    // next() returns false both at the end and on a failure. Without this test a read broken off
    // halfway would look like missing columns and mark the file as damaged.
    if (q.lastError().isValid()) return errorOf(q.lastError(), QStringLiteral("reading the schema of ") + path);
    q.finish();
    bool usable = true;
    // Extra columns are accepted, so a newer file passes as long as these eight remain. A column
    // that forEachEvent() or insertEvents() comes to need has to be added here too.
    for (const char* needed : {"id", "time_utc", "utc_offset", "kind", "severity", "subject", "text", "data"})
        usable = usable && columns.contains(QLatin1String(needed));
    if (usable) return std::nullopt;
    // The version matters only once the columns have failed: schema 3 with a column gone is
    // reported as newer, schema 2 in the same state as no journal. Both are marked damaged.
    const bool newer = version > kJournalSchemaVersion;
    const QString what = columns.isEmpty() ? QStringLiteral("has no events table")
                                           : QStringLiteral("has an events table without the columns of a journal");
    JournalError e{kSqliteNotADb,
                   newer ? QStringLiteral("%1 was written by a newer version of the station (schema %2, this "
                                          "program knows up to %3) and %4 that this program can use")
                               .arg(path, QString::number(version), QString::number(kJournalSchemaVersion), what)
                         : QStringLiteral("%1 %2 (schema %3): it is not a journal").arg(path, what, QString::number(version)),
                   false, true};
    e.newer = newer;
    return e;
}

}  // namespace

// Missing and empty files pass because SQLite makes a new database of them. A file that cannot be
// opened passes too, so that a permission problem is not reported as damage.
bool looksLikeDatabase(const QString& path) {
    QFile f(path);
    if (!f.exists() || f.size() == 0) return true;
    if (!f.open(QIODevice::ReadOnly)) return true;  // the open reports why
    // The length is given because the header's sixteenth byte is a NUL, at which a plain C string
    // would end after 15. A file shorter than 16 bytes cannot compare equal.
    static const QByteArray header("SQLite format 3\0", 16);
    return f.read(16) == header;
}

QString moveAside(const QString& path, const QDateTime& nowUtc, const QString& reason) {
    const QString stamp = nowUtc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + QLatin1Char('.') + reason + QLatin1Char('-') + stamp;
    QString target = base;
    // A leftover -wal of the target's name also rules that name out, since SQLite pairs the files
    // by name. A second move within the same second gets the suffix -1, the next -2.
    for (int n = 1; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target)) return {};
    // The -wal can hold committed events not yet copied into the main file, so it must keep the
    // main file's new name. Left behind, it would lie beside the next journal created at the old
    // path. The main file goes first: if its rename fails, the companions have not been touched.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion)) QFile::rename(companion, target + QLatin1String(suffix));
    }
    return target;
}

std::optional<JournalError> openJournalForWriting(const QString& path, const QString& connection) {
    // Tested before anything is opened, so a file of another format is refused without SQLite
    // working on it.
    if (!looksLikeDatabase(path))
        return JournalError{kSqliteNotADb, path + QStringLiteral(" is not a database"), false, true};
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (auto e = openWith(path, connection, QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"))) return e;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    std::optional<JournalError> e;
    QSqlQuery q(db);
    // The switch to WAL needs the file to itself for a moment: another station's program opening
    // it at the same time (the alerts' outbox, txwatch-events) can make SQLite answer "locked" at
    // once, without its busy wait. It is tried again for a few seconds before it counts as a
    // failure (the journal runs on its writer thread: the wait holds up no window).
    bool switched = false;
    for (int attempt = 0; attempt < 50 && !switched; ++attempt) {
        switched = q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.next();
        if (switched) break;
        // The mask matters here too: an extended code such as 261 is 256 + 5 and still means busy.
        // Any other failure ends the loop at once, as waiting would not cure it. Fifty tries with
        // 100 ms between them give about 5 seconds of sleep at most.
        const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
        if (code != kSqliteBusy && code != kSqliteLocked) break;
        q.finish();
        QThread::msleep(100);
    }
    if (!switched) {
        e = errorOf(q.lastError(), QStringLiteral("switching to WAL"));
    } else {
        q.finish();
        // The order counts: a new file has no events table until migrate() has run, so checking
        // first would reject it. Each step runs only if the one before left no error, and the
        // first error is the one returned.
        e = exec(db, QStringLiteral("PRAGMA synchronous=FULL"));
        if (!e) e = migrate(db);
        if (!e) e = checkEvents(db, path);
        // Reads every page of the schema: a damaged file says so here.
        if (!e && (!q.exec(QStringLiteral("SELECT max(id) FROM events")) || !q.next()))
            e = errorOf(q.lastError(), QStringLiteral("reading the events"));
    }
    // The statement is finished before a possible close, which should not find it still active. On
    // success the connection stays open for the caller to fetch by name.
    q.finish();
    if (e) db.close();
    return e;
}

std::optional<JournalError> openJournalReadOnly(const QString& path, const QString& connection) {
    // Needed because looksLikeDatabase() accepts a missing file. The error carries no damaged
    // flag, as there is nothing to move aside.
    if (!QFileInfo::exists(path)) return JournalError{kSqliteCantOpen, path + QStringLiteral(" does not exist")};
    if (!looksLikeDatabase(path))
        return JournalError{kSqliteNotADb, path + QStringLiteral(" is not a database"), false, true};
    if (auto e = openWith(path, connection, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000")))
        return e;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    // Nothing is migrated here. A version 1 file has all the columns and is accepted; its text
    // filters then run without the index.
    auto e = checkEvents(db, path);
    if (e) db.close();
    return e;
}

std::optional<JournalError> inspectJournal(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0) return std::nullopt;
    // Gives each call its own connection name, even when two threads inspect at once; a shared
    // name would let one call remove the other's connection.
    static std::atomic<int> counter{0};
    const QString connection = QStringLiteral("txjournal-inspect-%1").arg(counter.fetch_add(1));
    std::optional<JournalError> e = openJournalReadOnly(path, connection);
    // The handle here is a temporary and is gone by the end of the statement. removeDatabase()
    // must find no handle in use, which is why none is kept in a local variable.
    if (!e) QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
    if (e && !e->damaged) return std::nullopt;  // busy or unreadable: the writer says why
    return e;
}

// All events are stored or none. Any failed insert or commit rolls back and returns the error,
// with the ids in the caller's list left as they were.
std::optional<JournalError> insertEvents(QSqlDatabase& db, QList<JournalEvent>& events) {
    if (!db.transaction()) return errorOf(db.lastError(), QStringLiteral("begin"));
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT INTO events(time_utc, utc_offset, kind, severity, subject, text, data)"
                       " VALUES(?, ?, ?, ?, ?, ?, ?)"));
    // Ids are gathered apart and copied into the events after the commit, so an event never
    // carries the id of a row that was rolled back.
    QList<qint64> ids;
    for (const JournalEvent& ev : events) {
        q.addBindValue(ev.time.toMSecsSinceEpoch());
        q.addBindValue(ev.utcOffsetSeconds);
        // The text columns are NOT NULL, and an explicit NULL does not fall back to the column's
        // default, so one null string would fail the whole batch.
        q.addBindValue(text(ev.kind));
        q.addBindValue(text(ev.severity));
        q.addBindValue(text(ev.subject));
        q.addBindValue(text(ev.text));
        q.addBindValue(QString::fromUtf8(QJsonDocument(ev.values).toJson(QJsonDocument::Compact)));
        if (!q.exec()) {
            const JournalError e = errorOf(q.lastError(), QStringLiteral("insert"));
            q.finish();
            db.rollback();
            return e;
        }
        ids.push_back(q.lastInsertId().toLongLong());
    }
    q.finish();
    if (!db.commit()) {
        const JournalError e = errorOf(db.lastError(), QStringLiteral("commit"));
        db.rollback();
        return e;
    }
    for (qsizetype i = 0; i < events.size(); ++i) events[i].id = ids[i];
    return std::nullopt;
}

// Appends to `out` without clearing it. If reading fails partway, the rows already delivered stay
// there beside the returned error.
std::optional<JournalError> queryEvents(QSqlDatabase& db, const JournalQuery& query, QList<JournalEvent>& out) {
    return forEachEvent(db, query, [&out](const JournalEvent& ev) {
        out.push_back(ev);
        return true;
    });
}

// Conditions and bound values grow side by side: each placeholder added to the SQL needs its value
// appended to `binds` at the same point, because binding goes by position. The conditions are
// joined with AND, and the limit's value comes last.
std::optional<JournalError> forEachEvent(QSqlDatabase& db, const JournalQuery& query,
                                         const std::function<bool(const JournalEvent&)>& each) {
    QStringList where;
    QVariantList binds;
    if (query.from.isValid()) {
        where << QStringLiteral("time_utc >= ?");
        binds << query.from.toMSecsSinceEpoch();
    }
    if (query.until.isValid()) {
        where << QStringLiteral("time_utc < ?");
        binds << query.until.toMSecsSinceEpoch();
    }
    if (query.afterId > 0) {
        where << QStringLiteral("id > ?");
        binds << query.afterId;
    }
    // The alternatives are bracketed because AND binds tighter than OR; without the brackets a
    // time bound would apply to one kind alone.
    if (!query.kinds.isEmpty()) {
        QStringList any;
        for (const QString& k : query.kinds) {
            const KindPattern p = kindPattern(k);
            // An empty family means one exact kind, compared with =. Otherwise the family becomes
            // a prefix pattern: a family text of alarm. would give alarm.* with the star added
            // here.
            if (p.family.isEmpty()) {
                any << QStringLiteral("kind = ?");
                binds << p.exact;
            } else {
                // GLOB, not LIKE: a family is matched with regard to case, as a kind is.
                any << QStringLiteral("kind GLOB ?");
                binds << escapeGlob(p.family) + QLatin1Char('*');
            }
        }
        where << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    if (!query.severities.isEmpty()) {
        QStringList marks;
        for (const QString& s : query.severities) {
            marks << QStringLiteral("?");
            binds << s;
        }
        where << QStringLiteral("severity IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // Three characters and more go through the trigram index (a file written by an older
    // version has none: then every row is read).
    const QString searched = searchedText(query.text);
    if (searched.size() >= 3 && hasTextIndex(db)) {
        where << QStringLiteral("id IN (SELECT rowid FROM events_text WHERE events_text MATCH ?)");
        // Quoted as one FTS5 phrase, with inner quotes doubled, so words such as OR and signs such
        // as * are searched for and not read as query syntax. The text say "on" becomes "say
        // ""on""".
        QString phrase = searched;
        phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        binds << QLatin1Char('"') + phrase + QLatin1Char('"');
    } else if (!searched.isEmpty()) {
        where << QStringLiteral("(subject LIKE ? ESCAPE '\\' OR text LIKE ? ESCAPE '\\')");
        const QString pattern = QLatin1Char('%') + escapeLike(searched) + QLatin1Char('%');
        binds << pattern << pattern;
    }
    const QString columns = QStringLiteral("id, time_utc, utc_offset, kind, severity, subject, text, data");
    QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM events");
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // With times 1 to 5 and a limit of 3, plain oldest-first would return 1, 2, 3. This mode
    // selects 5, 4, 3 in the inner query and the outer one returns 3, 4, 5. Ties in time are
    // ordered by id.
    const bool newestOfLimit = query.oldestFirst && query.newestOfLimit && query.limit > 0;
    sql += query.oldestFirst && !newestOfLimit ? QStringLiteral(" ORDER BY time_utc, id")
                                               : QStringLiteral(" ORDER BY time_utc DESC, id DESC");
    if (query.limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        binds << query.limit;
    }
    // The newest rows turned round by SQLite's own sorter, which spills to disk when large.
    if (newestOfLimit)
        sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM (") + sql +
              QStringLiteral(") ORDER BY time_utc, id");
    QSqlQuery q(db);
    // Forward-only keeps Qt from caching rows already passed, which is what holds memory flat on a
    // large journal. It must be set before the query is executed.
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : binds) q.addBindValue(v);
    if (!q.exec()) return errorOf(q.lastError(), QStringLiteral("query"));
    while (q.next()) {
        JournalEvent ev;
        ev.id = q.value(0).toLongLong();
        ev.time = QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong(), Qt::UTC);
        ev.utcOffsetSeconds = q.value(2).toInt();
        ev.kind = q.value(3).toString();
        ev.severity = q.value(4).toString();
        ev.subject = q.value(5).toString();
        ev.text = q.value(6).toString();
        // Text that does not parse as a JSON object gives empty values, and the event is still
        // delivered.
        ev.values = QJsonDocument::fromJson(q.value(7).toString().toUtf8()).object();
        // Stopping early is the callback's choice and not a failure, so no error is returned.
        if (!each(ev)) return std::nullopt;
    }
    if (q.lastError().isValid()) return errorOf(q.lastError(), QStringLiteral("query"));
    return std::nullopt;
}

// Mirrors the conditions of forEachEvent(): `from` is included, `until` is not, and empty lists
// and texts filter nothing. The limit and the sort order play no part.
bool matchesQuery(const JournalQuery& q, const JournalEvent& e) {
    if (q.from.isValid() && e.time < q.from) return false;
    if (q.until.isValid() && !(e.time < q.until)) return false;
    // Stored rows have ids from 1 up, so the default afterId of 0 lets them all through. An event
    // whose id is still 0 does not match.
    if (e.id <= q.afterId) return false;
    if (!kindMatches(q.kinds, e.kind)) return false;
    if (!q.severities.isEmpty() && !q.severities.contains(e.severity)) return false;
    const QString searched = searchedText(q.text);
    if (!searched.isEmpty() && !e.subject.contains(searched, Qt::CaseInsensitive) &&
        !e.text.contains(searched, Qt::CaseInsensitive))
        return false;
    return true;
}

// The two rules share one batch. With a batch of 100, 30 rows removed by age, 1050 left and
// keepRows at 1000, the excess is 50, below the remaining 70, so 80 is returned. A zero or
// negative keepDays or keepRows switches its rule off.
int pruneStep(QSqlDatabase& db, const QDateTime& nowUtc, int keepDays, qint64 keepRows, int batch,
              std::optional<JournalError>* error) {
    int deleted = 0;
    QSqlQuery q(db);
    if (keepDays > 0) {
        q.prepare(
            QStringLiteral("DELETE FROM events WHERE id IN"
                           " (SELECT id FROM events WHERE time_utc < ? ORDER BY time_utc LIMIT ?)"));
        q.addBindValue(nowUtc.addDays(-keepDays).toMSecsSinceEpoch());
        q.addBindValue(batch);
        if (!q.exec()) {
            if (error) *error = errorOf(q.lastError(), QStringLiteral("pruning by age"));
            return 0;
        }
        deleted += q.numRowsAffected();
    }
    // Skipped once age has used up the batch, which also saves counting the whole table; a later
    // call carries on.
    if (keepRows > 0 && deleted < batch) {
        if (!q.exec(QStringLiteral("SELECT count(*) FROM events")) || !q.next()) {
            if (error) *error = errorOf(q.lastError(), QStringLiteral("counting"));
            return deleted;
        }
        const qint64 excess = q.value(0).toLongLong() - keepRows;
        q.finish();
        if (excess > 0) {
            // Oldest here means lowest id, the order of insertion, whereas the age rule above goes
            // by the event's time.
            q.prepare(QStringLiteral("DELETE FROM events WHERE id IN (SELECT id FROM events ORDER BY id LIMIT ?)"));
            q.addBindValue(std::min<qint64>(excess, batch - deleted));
            if (!q.exec()) {
                if (error) *error = errorOf(q.lastError(), QStringLiteral("pruning by rows"));
                return deleted;
            }
            deleted += q.numRowsAffected();
        }
    }
    return deleted;
}

// The offset is the one stored with the event, so the result does not depend on the reader's time
// zone.
QString isoTime(const JournalEvent& event) {
    const QDateTime local = event.time.toTimeZone(QTimeZone(event.utcOffsetSeconds));
    const int off = event.utcOffsetSeconds;
    // The sign is written separately, so hours and minutes are taken from the absolute value. An
    // offset of -12600 seconds gives 210 minutes, split into 3 and 30 and written -03:30.
    const int a = std::abs(off) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (off < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2").arg(a / 60, 2, 10, QLatin1Char('0')).arg(a % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace txw
