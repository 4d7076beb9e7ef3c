/*
 * Keeps the records in an SQLite file with one table each for seconds, minutes and hours, all with
 * the same columns. Writing merges records into rows of the same start, so an interval may arrive
 * in parts; the hours are derived from the minutes inside the same transaction. Reading picks the
 * coarsest table that can answer a bucket width, and queryBuckets() joins minutes to seconds where
 * old seconds have been pruned. Each store owns one named Qt connection, which its destructor
 * removes. The SQL builders, the binding in write() and recordOf() depend on one column order and
 * must change together.
 */
#include "station/history/history_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <tuple>

namespace txw::history {
namespace {

// Indexed like the Reading enum and used as column name prefixes. The names are part of existing
// files and the order decides which reading a position is read into, so a change to either needs a
// migration.
constexpr const char* kShort[kReadingCount] = {"freq", "fwd", "refl", "temp", "volt", "curr", "mod", "audl", "audr"};

// SQLite's result codes as the Qt driver reports them in nativeErrorCode().
constexpr int kSqliteFull = 13;

QString nextConnectionName() {
    static std::atomic<int> counter{0};
    // Qt's connection names are one list per process, and the trend window's library carries a
    // copy of this code with a counter of its own: the counter's address tells the copies apart.
    return QStringLiteral("txhistory-%1-%2").arg(reinterpret_cast<quintptr>(&counter), 0, 16).arg(counter.fetch_add(1));
}

QString tableName(Tier tier) {
    switch (tier) {
    case Tier::Seconds:
        return QStringLiteral("seconds");
    case Tier::Minutes:
        return QStringLiteral("minutes");
    case Tier::Hours:
        break;
    }
    return QStringLiteral("hours");
}

QString readingColumns() {
    QStringList columns;
    // Each reading gives minimum, sum, maximum, in that order; write() binds and recordOf() reads
    // by the same positions.
    for (const char* s : kShort)
        for (const char* part : {"_min", "_sum", "_max"}) columns << QLatin1String(s) + QLatin1String(part);
    return columns.join(QLatin1Char(','));
}

QString createTable(Tier tier) {
    // `t` is the start of the interval. As the integer primary key it is the table's own row
    // order, so ranges over time need no further index, and it is the key on which the upsert
    // detects a conflict.
    QStringList columns{QStringLiteral("t INTEGER PRIMARY KEY"),   QStringLiteral("frames INTEGER NOT NULL"),
                        QStringLiteral("on_air INTEGER NOT NULL"), QStringLiteral("locked INTEGER NOT NULL"),
                        QStringLiteral("spans INTEGER NOT NULL"),  QStringLiteral("sources INTEGER NOT NULL")};
    for (const char* s : kShort)
        for (const char* part : {"_min", "_sum", "_max"})
            columns << QLatin1String(s) + QLatin1String(part) + QStringLiteral(" INTEGER NOT NULL");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(tableName(tier), columns.join(QLatin1Char(',')));
}

// The merge of a new record into an existing row of the same start.
QString upsert(Tier tier) {
    QStringList placeholders;
    // Six leading columns and three for each of the nine readings: 33 placeholders.
    for (int i = 0; i < 6 + 3 * kReadingCount; ++i) placeholders << QStringLiteral("?");
    // Counts add up and the source bits are joined. A minute row with spans 5 that meets a record
    // with 5 more ends at 10. Because of this, writing the same record twice would count it twice.
    QStringList sets{QStringLiteral("frames=frames+excluded.frames"), QStringLiteral("on_air=on_air+excluded.on_air"),
                     QStringLiteral("locked=locked+excluded.locked"), QStringLiteral("spans=spans+excluded.spans"),
                     QStringLiteral("sources=sources|excluded.sources")};
    for (const char* s : kShort) {
        const QString c = QLatin1String(s);
        sets << QStringLiteral("%1_min=min(%1_min,excluded.%1_min)").arg(c)
             << QStringLiteral("%1_sum=%1_sum+excluded.%1_sum").arg(c)
             << QStringLiteral("%1_max=max(%1_max,excluded.%1_max)").arg(c);
    }
    return QStringLiteral(
               "INSERT INTO %1 (t,frames,on_air,locked,spans,sources,%2) VALUES (%3) "
               "ON CONFLICT(t) DO UPDATE SET %4")
        .arg(tableName(tier), readingColumns(), placeholders.join(QLatin1Char(',')), sets.join(QLatin1Char(',')));
}

// The aggregate columns of a grouped select, in the order recordOf() reads them.
QString aggregateColumns() {
    // SQLite has no aggregate for a bitwise or, so each source bit is taken by itself: rows with 1
    // and 2 give 1|2 = 3, where a plain MAX(sources) would give 2. A new SourceBits value needs
    // its own term here.
    QStringList columns{QStringLiteral("SUM(frames)"), QStringLiteral("SUM(on_air)"), QStringLiteral("SUM(locked)"),
                        QStringLiteral("SUM(spans)"), QStringLiteral("MAX(sources&1)|MAX(sources&2)")};
    for (const char* s : kShort) {
        const QString c = QLatin1String(s);
        columns << QStringLiteral("MIN(%1_min)").arg(c) << QStringLiteral("SUM(%1_sum)").arg(c)
                << QStringLiteral("MAX(%1_max)").arg(c);
    }
    return columns.join(QLatin1Char(','));
}

// Reads by position, so any query passed here must select the start first, then the five counts,
// then the readings.
Record recordOf(const QSqlQuery& q) {
    Record r;
    r.start = q.value(0).toLongLong();
    r.frames = q.value(1).toInt();
    r.onAirFrames = q.value(2).toInt();
    r.lockedFrames = q.value(3).toInt();
    r.seconds = q.value(4).toInt();
    r.sources = static_cast<std::uint8_t>(q.value(5).toInt());
    // Three columns per reading from position 6 on: Reflected, i = 2, sits at 12, 13 and 14.
    for (int i = 0; i < kReadingCount; ++i) {
        r.stats[i].min = q.value(6 + 3 * i).toInt();
        r.stats[i].sum = q.value(7 + 3 * i).toLongLong();
        r.stats[i].max = q.value(8 + 3 * i).toInt();
    }
    return r;
}

StoreError errorOf(int number, const QString& what, const QSqlError& e) {
    return StoreError{number, what + QStringLiteral(": ") + e.text()};
}

bool isFull(const QSqlError& e) { return e.nativeErrorCode().toInt() == kSqliteFull; }

void removeDatabase(const QString& connection) {
    {
        // The block ends the handle's life before removeDatabase(), since Qt expects no handle to
        // a connection that is being removed. The `false` keeps the lookup from opening a closed
        // connection.
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// Moves the file and its WAL companions aside: <path>.<reason>-<stamp>.
QString moveAside(const QString& path, const QString& reason, const QString& stamp) {
    QString target = path + QLatin1Char('.') + reason + QLatin1Char('-') + stamp;
    // A second move with the same stamp gets "-2", then "-3", so an earlier file set aside is not
    // overwritten.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QLatin1Char('.') + reason + QLatin1Char('-') + stamp + QLatin1Char('-') + QString::number(n);
    // The empty result tells openForWriting() to give up, and the file stays where it was.
    if (!QFile::rename(path, target)) return {};
    // The companions belong to the moved database: the -wal file can hold commits not yet in the
    // main file, and left behind it would lie beside the new database under the matching name.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion)) QFile::rename(companion, target + QLatin1String(suffix));
    }
    return target;
}

enum class Health { Good, Newer, Corrupt };

// What an existing file is, read through a connection of its own.
Health inspect(const QString& path) {
    // A separate read-only connection: looking at a file that will be moved aside should not alter
    // it, and the connection must be gone before the file is renamed.
    const QString name = nextConnectionName();
    Health health = Health::Good;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            health = Health::Corrupt;
        } else {
            QSqlQuery q(db);
            // SQLite opens a file without reading it, so this first query is where a file that is
            // no database shows itself.
            if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
                health = Health::Corrupt;
            } else if (q.value(0).toInt() > kSchemaVersion) {
                // Asked before the integrity check, so a file with a higher version is reported as
                // newer whatever its condition. Lower versions, 0 included, go on to the check and
                // are left to the migrations.
                health = Health::Newer;
            } else if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() ||
                       q.value(0).toString() != QLatin1String("ok")) {
                health = Health::Corrupt;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return health;
}

}  // namespace

// Takes over the connection of that name. From here on its removal is the destructor's work, which
// the early returns of both open functions rely on.
HistoryStore::HistoryStore(QString path, QString connection)
    : path_(std::move(path)), connection_(std::move(connection)) {}

HistoryStore::~HistoryStore() { removeDatabase(connection_); }

// For statements whose result rows are of no interest. The error text carries the first 40
// characters of the statement, enough to tell them apart without printing a whole table
// definition.
StoreError HistoryStore::exec(const QString& sql) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(sql))
        return errorOf(isFull(q.lastError()) ? kErrHistoryFull : kErrHistoryWrite, sql.left(40), q.lastError());
    return {};
}

std::unique_ptr<HistoryStore> HistoryStore::openForWriting(const QString& path, const QString& stamp,
                                                           OpenReport* report, StoreError* error) {
    *report = OpenReport{};
    *error = StoreError{};
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = StoreError{kErrHistoryOpen, QStringLiteral("cannot create the folder of %1").arg(path)};
        return nullptr;
    }
    // A missing or zero-length file skips the check: SQLite treats both as a new database, with
    // version 0.
    if (info.exists() && info.size() > 0) {
        const Health health = inspect(path);
        if (health != Health::Good) {
            report->reason = health == Health::Newer ? QStringLiteral("newer") : QStringLiteral("corrupt");
            report->movedTo = moveAside(path, report->reason, stamp);
            if (report->movedTo.isEmpty()) {
                *error = StoreError{kErrHistoryOpen, QStringLiteral("cannot move %1 aside").arg(path)};
                return nullptr;
            }
        }
    }
    const QString name = nextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            *error = errorOf(kErrHistoryOpen, path, db.lastError());
            // The handle is emptied first because Qt wants none alive when the connection is
            // removed; no store exists yet to do this.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return nullptr;
        }
    }
    std::unique_ptr<HistoryStore> store(new HistoryStore(path, name));
    // WAL lets readers go on while this connection writes. The timeout makes a statement wait up
    // to two seconds for another process's lock before it fails.
    for (const QString& sql : {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
                               QStringLiteral("PRAGMA busy_timeout=2000")}) {
        if (StoreError e = store->exec(sql)) {
            *error = StoreError{kErrHistoryOpen, e.text};
            return nullptr;
        }
    }
    // Declared after the store, so on an early return the query is destroyed first and the store's
    // destructor finds no query using its connection.
    QSqlQuery q(QSqlDatabase::database(name, false));
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        *error = errorOf(kErrHistoryOpen, path, q.lastError());
        return nullptr;
    }
    const int version = q.value(0).toInt();
    // Ends the read, so that none is pending when the migration begins its transaction.
    q.finish();
    // Migrations, one step per version; version 0 is a new file.
    if (version < 1) {
        // The tables and the version number commit together. If the process dies halfway, the file
        // still says 0 and the next open runs the step again.
        for (const QString& sql :
             {QStringLiteral("BEGIN"), createTable(Tier::Seconds), createTable(Tier::Minutes), createTable(Tier::Hours),
              QStringLiteral("PRAGMA user_version=1"), QStringLiteral("COMMIT")}) {
            if (StoreError e = store->exec(sql)) {
                // Its own result is ignored: if BEGIN was what failed there is nothing to roll
                // back, and the error worth reporting is the first one.
                store->exec(QStringLiteral("ROLLBACK"));
                *error = StoreError{kErrHistoryOpen, e.text};
                return nullptr;
            }
        }
    }
    return store;
}

std::unique_ptr<HistoryStore> HistoryStore::openReadOnly(const QString& path, StoreError* error) {
    *error = StoreError{};
    // Tested before connecting, so that having no history yet gets an error number of its own,
    // apart from a file that cannot be opened.
    if (!QFileInfo(path).isFile()) {
        *error = StoreError{kErrHistoryMissing,
                            QStringLiteral("there is no history file at %1: the station has recorded no readings "
                                           "there yet (it starts the file at its first telemetry; "
                                           "[Files] History names the file)")
                                .arg(path)};
        return nullptr;
    }
    const QString name = nextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            *error = errorOf(kErrHistoryOpen, path, db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return nullptr;
        }
    }
    std::unique_ptr<HistoryStore> store(new HistoryStore(path, name));
    QSqlQuery q(QSqlDatabase::database(name, false));
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        *error = errorOf(kErrHistoryOpen, path, q.lastError());
        return nullptr;
    }
    // Must match exactly: this connection cannot migrate, so an older file is refused like a newer
    // one, and so is one whose tables have not been created yet.
    if (q.value(0).toInt() != kSchemaVersion) {
        *error = StoreError{kErrHistoryOpen, QStringLiteral("%1 has schema version %2, this program reads %3")
                                                 .arg(path, QString::number(q.value(0).toInt()),
                                                      QString::number(kSchemaVersion))};
        return nullptr;
    }
    return store;
}

// One transaction for all three tiers: either every record reaches the file or none does, which
// lets the caller offer the same records again after an error.
StoreError HistoryStore::write(const std::vector<Record>& seconds, const std::vector<Record>& minutes) {
    if (seconds.empty() && minutes.empty()) return {};
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction())
        return errorOf(isFull(db.lastError()) ? kErrHistoryFull : kErrHistoryWrite, QStringLiteral("begin"),
                       db.lastError());
    // The error is passed in as an argument, so it is captured before the rollback can replace the
    // connection's last error.
    auto fail = [&](const QSqlError& e) {
        db.rollback();
        return errorOf(isFull(e) ? kErrHistoryFull : kErrHistoryWrite, QStringLiteral("write"), e);
    };
    // Hour records come from this batch's minutes alone and are added to the hour's row. Minutes
    // starting at 46740 and 46800 go to two hours, 43200 and 46800.
    const std::vector<Record> hours = groupRecords(minutes, 3600);
    for (Tier tier : {Tier::Seconds, Tier::Minutes, Tier::Hours}) {
        const auto& records = tier == Tier::Seconds ? seconds : tier == Tier::Minutes ? minutes : hours;
        if (records.empty()) continue;
        QSqlQuery q(db);
        if (!q.prepare(upsert(tier))) return fail(q.lastError());
        for (const Record& r : records) {
            // A record without frames still has its default minimum and maximum of 0, which would
            // pull a row's minimum down to 0 in the merge.
            if (r.frames <= 0) continue;
            int i = 0;
            q.bindValue(i++, QVariant::fromValue<qlonglong>(r.start));
            q.bindValue(i++, r.frames);
            q.bindValue(i++, r.onAirFrames);
            q.bindValue(i++, r.lockedFrames);
            q.bindValue(i++, r.seconds);
            q.bindValue(i++, static_cast<int>(r.sources));
            // Minimum, sum, maximum, as readingColumns() names them; the sum is bound as 64 bits
            // because it grows with the frames.
            for (const Stat& s : r.stats) {
                q.bindValue(i++, s.min);
                q.bindValue(i++, QVariant::fromValue<qlonglong>(s.sum));
                q.bindValue(i++, s.max);
            }
            if (!q.exec()) return fail(q.lastError());
        }
    }
    if (!db.commit()) return fail(db.lastError());
    return {};
}

int HistoryStore::prune(Tier tier, std::int64_t cutoff, int limit) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // The subselect carries the limit because DELETE with LIMIT is an optional feature of SQLite.
    // Oldest first keeps what remains free of holes made by pruning, so oldest() marks where the
    // kept rows begin.
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE t IN (SELECT t FROM %1 WHERE t < ? ORDER BY t LIMIT ?)")
                  .arg(tableName(tier)));
    q.addBindValue(QVariant::fromValue<qlonglong>(cutoff));
    q.addBindValue(limit);
    // -1 tells a failure from 0 rows deleted; a caller looping until a short count stops on
    // either.
    if (!q.exec()) return -1;
    return q.numRowsAffected();
}

namespace {

// The records a query answers, its values bound in order; `what` names it in an error.
std::vector<Record> queryRecords(const QString& connection, const QString& sql, std::initializer_list<qlonglong> values,
                                 const QString& what, StoreError* error) {
    std::vector<Record> out;
    QSqlQuery q(QSqlDatabase::database(connection, false));
    // Rows are read once from first to last, so Qt need not cache them.
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const qlonglong v : values) q.addBindValue(QVariant::fromValue(v));
    // An empty result also means that no rows matched, so callers have to look at `error` to tell
    // the two apart.
    if (!q.exec()) {
        *error = errorOf(kErrHistoryRead, what, q.lastError());
        return out;
    }
    while (q.next()) out.push_back(recordOf(q));
    return out;
}

std::vector<Record> groupedRows(const QString& connection, Tier tier, std::int64_t from, std::int64_t to,
                                std::int64_t width, StoreError* error) {
    // An empty range is no error; steps() relies on this for pieces that vanish.
    if (to <= from || width <= 0) return {};
    // Bound as integers, the division drops the remainder: with width 300, t = 1000 falls in
    // bucket 900. The range limits the rows, not the bucket starts, so the first bucket can start
    // before `from`.
    return queryRecords(
        connection,
        QStringLiteral("SELECT (t / ?) * ? AS b,%1 FROM %2 WHERE t >= ? AND t < ? GROUP BY b ORDER BY b")
            .arg(aggregateColumns(), tableName(tier)),
        {width, width, from, to}, QStringLiteral("steps"), error);
}

}  // namespace

// Single stored rows, not grouped, from `from` up to but without `to`.
std::vector<Record> HistoryStore::rows(Tier tier, std::int64_t from, std::int64_t to, StoreError* error) {
    *error = StoreError{};
    return queryRecords(
        connection_,
        QStringLiteral("SELECT t,frames,on_air,locked,spans,sources,%1 FROM %2 WHERE t >= ? AND t < ? ORDER BY t")
            .arg(readingColumns(), tableName(tier)),
        {from, to}, QStringLiteral("rows"), error);
}

std::vector<Record> HistoryStore::steps(std::int64_t from, std::int64_t to, std::int64_t width, StoreError* error) {
    *error = StoreError{};
    // The coarsest tier that can form the buckets is read, to touch few rows: width 15 uses
    // seconds, 300 minutes, 7200 hours.
    if (width < 60) return groupedRows(connection_, Tier::Seconds, from, to, width, error);
    if (width % 3600 != 0) return groupedRows(connection_, Tier::Minutes, from, to, width, error);
    // Whole hours from the hours; the minutes of a part hour at either end fill in.
    const std::int64_t headEnd = std::min(to, (from + 3599) / 3600 * 3600);
    // For 5400 to 15600, headEnd is 7200 and tailStart 14400: minutes, then two whole hours, then
    // minutes again. For 600 to 1200, inside one hour, both are 1200 and only the head has rows.
    // The max keeps the tail from starting before the head ends.
    const std::int64_t tailStart = std::max(headEnd, to / 3600 * 3600);
    std::vector<Record> all = groupedRows(connection_, Tier::Minutes, from, headEnd, width, error);
    for (const auto& [tier, a, b] :
         {std::tuple{Tier::Hours, headEnd, tailStart}, std::tuple{Tier::Minutes, tailStart, to}}) {
        // Checked before each further piece, because the next query could succeed and a gap would
        // pass as a full answer.
        if (*error) return {};
        std::vector<Record> part = groupedRows(connection_, tier, a, b, width, error);
        all.insert(all.end(), part.begin(), part.end());
    }
    if (*error) return {};
    // The pieces were grouped separately, so a bucket across a seam comes twice. With width 7200
    // and from = 1800, the minutes up to 3600 and the hour at 3600 both give bucket 0, and are
    // merged here.
    return groupRecords(all, width);
}

std::optional<std::int64_t> HistoryStore::oldest(Tier tier, StoreError* error) {
    *error = StoreError{};
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT MIN(t) FROM %1").arg(tableName(tier))) || !q.next()) {
        *error = errorOf(kErrHistoryRead, QStringLiteral("oldest"), q.lastError());
        return std::nullopt;
    }
    // MIN over an empty table yields one row holding null: no value, but no error either, unlike
    // the failed query above.
    if (q.value(0).isNull()) return std::nullopt;
    return q.value(0).toLongLong();
}

void HistoryStore::limitPages(std::int64_t pages) {
    // Reaching the limit makes SQLite answer with the same code as a full disk, so write() returns
    // kErrHistoryFull and the pause can be tried out. Zero or less sets the large number.
    exec(QStringLiteral("PRAGMA max_page_count=%1").arg(pages > 0 ? pages : 1073741823));
}

std::int64_t bucketWidth(std::int64_t from, std::int64_t to, int maxBuckets) {
    // Widths below 60 divide a minute, those from 60 to 1800 divide an hour, and the rest are
    // whole hours, so each fits the tier that steps() picks for it.
    static constexpr std::int64_t kWidths[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                               600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    // An empty or reversed range counts as one second, and a limit below 1 as 1, so neither the
    // division nor the search meets a zero.
    const std::int64_t span = std::max<std::int64_t>(to - from, 1);
    const std::int64_t buckets = std::max(maxBuckets, 1);
    // One hour with at most 300 buckets: width 10 needs 360 + 1, too many; width 15 needs 240 + 1
    // and is taken. The extra one is real: 30 to 150 at width 60 touches buckets 0, 60 and 120.
    for (std::int64_t w : kWidths) {
        // Aligned buckets: a range can touch one more than span / width.
        if ((span + w - 1) / w + 1 <= buckets) return w;
    }
    // Doubling from two days keeps the width in whole hours. The test w > span ends the search
    // when the limit is 1, which the count, at least 2, can never meet.
    for (std::int64_t w = 2 * 86400;; w *= 2)
        if ((span + w - 1) / w + 1 <= buckets || w > span) return w;
}

// From a width of 60 on, one call to steps() does it all. Below that the range may be split at
// `boundary`: minute-wide buckets before it, buckets of result.width after it.
BucketQuery queryBuckets(HistoryStore& store, std::int64_t from, std::int64_t to, int maxBuckets) {
    BucketQuery result;
    result.width = bucketWidth(from, to, maxBuckets);
    if (to <= from) return result;
    if (result.width >= 60) {
        result.buckets = store.steps(from, to, result.width, &result.error);
        return result;
    }
    // Seconds where they are kept, minutes before the oldest kept second.
    const std::optional<std::int64_t> oldest = store.oldest(Tier::Seconds, &result.error);
    if (result.error) return result;
    std::int64_t boundary = from;
    // No second is kept at all, so the whole range comes from the minutes. If the oldest one lies
    // at or before `from`, the boundary stays at `from` and no minutes are read.
    if (!oldest) {
        boundary = to;
    } else if (*oldest > from) {
        // The minute of the oldest second is read from the seconds when they are all there
        // (a fresh file): its minute row would spread its frames over the whole minute and
        // draw readings where there were none. Only a minute pruned in part is a minute wide.
        const std::int64_t minute = floorDiv(*oldest, 60) * 60;
        bool whole = false;
        // Kept apart from result.error: if this check fails, the query still goes on and the
        // minute just counts as incomplete.
        StoreError error;
        const std::vector<Record> row = store.rows(Tier::Minutes, minute, minute + 60, &error);
        if (!error) {
            std::int64_t kept = 0;
            for (const Record& r : store.rows(Tier::Seconds, minute, minute + 60, &error)) kept += r.frames;
            // Complete when the seconds' frames add up to the minute row's count. With 600 frames
            // in the row and 400 in the seconds, some were pruned and the row knows more. With no
            // minute row, the seconds are all there is.
            whole = !error && (row.empty() || row.front().frames == kept);
        }
        boundary = std::clamp(whole ? minute : minute + 60, from, to);
    }
    result.minutesUntil = boundary;
    if (boundary > from) {
        // A minute row is keyed by its start, so a range from 95 must ask from 60 to include the
        // minute it begins in.
        const std::int64_t minuteFrom = from / 60 * 60;
        std::vector<Record> minutes = store.steps(minuteFrom, boundary, 60, &result.error);
        if (result.error) return result;
        result.buckets = std::move(minutes);
    }
    if (boundary < to) {
        // Appending keeps the buckets in time order. A boundary on a full minute is a multiple of
        // every width below 60, so the first bucket here does not reach back into the minutes.
        std::vector<Record> seconds = store.steps(boundary, to, result.width, &result.error);
        result.buckets.insert(result.buckets.end(), seconds.begin(), seconds.end());
    }
    return result;
}

}  // namespace txw::history
