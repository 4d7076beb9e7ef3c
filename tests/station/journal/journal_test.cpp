// The journal on a real SQLite file in a temporary folder: commit before report, queries,
// damaged files, a full disk (a file-size limit), one station at a time, retention.
#include "station/journal/journal.h"
#include "station/journal/journal_store.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

using namespace txw;

namespace {

// Leaves the id unset, since the journal gives it out on commit. The default time is taken anew at
// each call, so events made one after another carry their own times.
JournalEvent makeEvent(const QString& kind, const QString& severity, const QString& subject, const QString& text,
                       const QDateTime& time = QDateTime::currentDateTimeUtc()) {
    JournalEvent e;
    e.time = time;
    e.kind = kind;
    e.severity = severity;
    e.subject = subject;
    e.text = text;
    return e;
}

// Row count and kinds of a journal file, through a read-only connection of its own.
struct Reader {
    // Qt finds SQL connections by name, and several readers can live in one test or one polling
    // loop, so the counter gives each its own name. A failed open is kept in error for the test to
    // look at; the constructor itself reports nothing.
    explicit Reader(const QString& path) : name(QStringLiteral("reader-%1").arg(++counter)) {
        error = openJournalReadOnly(path, name);
    }
    // The handle used for closing is a temporary that is gone by the end of its statement, so the
    // connection has no user left here when it is removed. A test that takes its own handle on
    // this connection must let go of it before the reader ends.
    ~Reader() {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // Reads every row, as a limit of 0 means no limit, with the oldest first, so that first() and
    // last() follow the order of events. A failed query is not passed on: the caller sees just the
    // rows read so far, which is why tests check error or the row count.
    QList<JournalEvent> all() {
        QList<JournalEvent> rows;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        JournalQuery q;
        q.limit = 0;
        q.oldestFirst = true;
        queryEvents(db, q, rows);
        return rows;
    }
    QString name;
    std::optional<JournalError> error;
    static inline int counter = 0;
};

QStringList kinds(const QList<JournalEvent>& rows) {
    QStringList k;
    for (const auto& r : rows) k << r.kind;
    return k;
}

}  // namespace

// Each test, and each data row of a test, uses a file name of its own in the shared folder, so no
// journal left by one is opened by another. Nearly all of them wait with QTRY_COMPARE, which keeps
// the event loop turning while the journal works and reports through its signals.
class JournalTest : public QObject {
    Q_OBJECT
private slots:
    void reportsOnlyCommittedEventsWithTheirIds();
    void query_data();
    void query();
    void notADatabaseIsMovedAsideAndAFreshOneStarted_data();
    void notADatabaseIsMovedAsideAndAFreshOneStarted();
    void aFileWithoutTheEventsIsMovedAsideAndSaidOnce_data();
    void aFileWithoutTheEventsIsMovedAsideAndSaidOnce();
    void anOlderFileIsMigratedAndKeepsWhatItHolds();
    void aFullDiskQueuesTheEventsAndWritesThemWhenSpaceReturns();
    void aJournalThatCannotBeOpenedIsTriedAgainAndSaidOnce();
    void aSecondStationOnTheSameFileIsRefused();
    void retentionPrunesInSmallSteps();

private:
    // Lives as long as the test object, so the files of all tests stay until the end of the run
    // and are then deleted together.
    QTemporaryDir dir_;
};

void JournalTest::reportsOnlyCommittedEventsWithTheirIds() {
    const QString path = dir_.filePath(QStringLiteral("commit.db"));
    Journal journal{Journal::Options(path)};
    QList<qint64> seenInFile;
    // The reader opens a second connection inside the report itself. SQLite shows other
    // connections committed rows only, so an event reported before its commit would not be found
    // and seenInFile would stay short.
    connect(&journal, &Journal::eventRecorded, this, [&](const JournalEvent& e) {
        // At the report the row is already in the file, for any other reader.
        Reader reader(path);
        for (const auto& row : reader.all())
            if (row.id == e.id && row.text == e.text) seenInFile << e.id;
    });
    QSignalSpy recorded(&journal, &Journal::eventRecorded);
    journal.start();
    for (int i = 0; i < 3; ++i)
        journal.record(makeEvent(QStringLiteral("test.one"), QStringLiteral("info"), {}, QString::number(i)));
    QTRY_COMPARE(recorded.count(), 3);
    QCOMPARE(seenInFile.size(), 3);
    // The ids must be positive and rise in the order of the record() calls, which also proves that
    // the three reports came in that order.
    QVERIFY(seenInFile[0] > 0 && seenInFile[0] < seenInFile[1] && seenInFile[1] < seenInFile[2]);
}

void JournalTest::query_data() {
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QStringList>("severities");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");  // texts, in the order returned

    // Must be the same instant as t0 in query(), which stores events a to e one minute apart from
    // here. The ranges and expected letters below rest on that.
    const QDateTime t0(QDate(2026, 3, 14), QTime(3, 0), Qt::UTC);
    QTest::newRow("all, newest first") << QDateTime() << QDateTime() << QStringList() << QStringList() << QString() << 0
                                       << "e,d,c,b,a";
    // Event b lies at 60 s, c at 120 s and d at 180 s. The start of the range is included and its
    // end is not, so b and c match and d does not.
    QTest::newRow("time range, until exclusive")
        << t0.addSecs(60) << t0.addSecs(180) << QStringList() << QStringList() << QString() << 0 << "c,b";
    QTest::newRow("kind family") << QDateTime() << QDateTime() << QStringList{"alarm.*"} << QStringList() << QString()
                                 << 0 << "d,b,a";
    QTest::newRow("exact kinds") << QDateTime() << QDateTime() << QStringList{"alarm.raised", "set.sent"}
                                 << QStringList() << QString() << 0 << "c,b,a";
    QTest::newRow("severity") << QDateTime() << QDateTime() << QStringList() << QStringList{"critical"} << QString()
                              << 0 << "b";
    // The texts of b and d hold no such word; they match through their subject, temperature, which
    // also differs in case from the search.
    QTest::newRow("text in the subject, any case")
        << QDateTime() << QDateTime() << QStringList() << QStringList() << "TEMPERATURE" << 0 << "d,b";
    QTest::newRow("a percent sign is text, not a pattern")
        << QDateTime() << QDateTime() << QStringList() << QStringList() << "6%" << 0 << "a";
    // Pasted into the SQL, this text would close the string and make the condition true for all
    // rows. Taken as plain text it occurs in no event, so the expected result is empty.
    QTest::newRow("a quote is text") << QDateTime() << QDateTime() << QStringList() << QStringList() << "' OR 1=1 --"
                                     << 0 << "";
    // The limit counts from the newest event: of e, d, c, b, a the first two remain.
    QTest::newRow("limit keeps the newest")
        << QDateTime() << QDateTime() << QStringList() << QStringList() << QString() << 2 << "e,d";
}

void JournalTest::query() {
    // Runs once for each row of query_data(). The counter gives every run an empty file; with a
    // shared one, the five events would pile up and each expected list would come out several
    // times over.
    static int round = 0;
    const QString path = dir_.filePath(QStringLiteral("query%1.db").arg(++round));
    const QString conn = QStringLiteral("query-writer");
    QVERIFY(!openJournalForWriting(path, conn));
    {
        // The block ends the life of db before removeDatabase() below, because Qt wants no handle
        // on a connection that is being removed.
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        const QDateTime t0(QDate(2026, 3, 14), QTime(3, 0), Qt::UTC);
        QList<JournalEvent> rows{
            makeEvent("alarm.raised", "warning", "reflected", "a 6% share", t0),
            makeEvent("alarm.raised", "critical", "temperature", "b", t0.addSecs(60)),
            makeEvent("set.sent", "info", "SET", "c", t0.addSecs(120)),
            makeEvent("alarm.cleared", "info", "temperature", "d", t0.addSecs(180)),
            makeEvent("login.ok", "info", "admin", "e", t0.addSecs(240)),
        };
        QVERIFY(!insertEvents(db, rows));
        JournalQuery q;
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, until);
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, severities);
        QFETCH(QString, text);
        QFETCH(int, limit);
        q.from = from;
        q.until = until;
        q.kinds = kinds;
        q.severities = severities;
        q.text = text;
        q.limit = limit;
        QList<JournalEvent> out;
        QVERIFY(!queryEvents(db, q, out));
        QStringList texts;
        // One letter names each event. The cut matters for the first one, whose text is longer: "a
        // 6% share" becomes "a".
        for (const auto& e : out) texts << e.text.left(1);
        QTEST(texts.join(QLatin1Char(',')), "expected");
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

void JournalTest::notADatabaseIsMovedAsideAndAFreshOneStarted_data() {
    QTest::addColumn<bool>("withHeader");
    QTest::newRow("text file") << false;
    QTest::newRow("damaged database") << true;
}

void JournalTest::notADatabaseIsMovedAsideAndAFreshOneStarted() {
    QFETCH(bool, withHeader);
    const QString path = dir_.filePath(withHeader ? QStringLiteral("damaged.db") : QStringLiteral("text.db"));
    QByteArray junk;
    if (withHeader) {
        // A real journal with its pages overwritten after the file header.
        {
            // Fifty events of 500 characters put some 25,000 characters into the file, so there
            // are pages to damage beyond the header. The block closes this journal before the file
            // is overwritten behind its back.
            Journal j{Journal::Options(path)};
            QSignalSpy r(&j, &Journal::eventRecorded);
            j.start();
            for (int i = 0; i < 50; ++i) j.record(makeEvent("test.fill", "info", {}, QString(500, QLatin1Char('x'))));
            QTRY_COMPARE(r.count(), 50);
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The first 100 bytes of an SQLite file are its header. With them kept, the file still
        // passes for a database at first sight and the damage shows only in the pages. The junk is
        // as long as the file, so the later comparison covers the whole of it.
        junk = f.read(100);
        junk += QByteArray(static_cast<int>(f.size()) - 100, '\x5a');
        f.seek(0);
        f.write(junk);
        f.close();
    } else {
        junk = "these are the operator's notes, not a database\n";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    Journal journal{Journal::Options(path)};
    QSignalSpy recorded(&journal, &Journal::eventRecorded);
    journal.start();
    journal.record(makeEvent("station.start", "info", {}, "after"));
    // Two reports for one recorded event: the journal adds its own journal.reset and reports it
    // first, with the new name of the old file in moved_to.
    QTRY_COMPARE(recorded.count(), 2);
    const auto reset = recorded[0][0].value<JournalEvent>();
    QCOMPARE(reset.kind, QStringLiteral("journal.reset"));
    const QString moved = reset.values.value("moved_to").toString();
    QVERIFY(moved.startsWith(path + QStringLiteral(".broken-")));
    QFile aside(moved);
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), junk);  // kept as it was
    Reader reader(path);
    QVERIFY(!reader.error);
    // Sorted by name, so that the check does not depend on which of the two events carries the
    // earlier time.
    QStringList stored = kinds(reader.all());
    stored.sort();
    QCOMPARE(stored, (QStringList{"journal.reset", "station.start"}));
}

namespace {
// A Qt message handler is a plain function and cannot capture a local list, so the warnings go
// into this global. The test must clear it before each data row. Messages of other levels are
// dropped while the handler is installed.
QStringList gWarnings;
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) gWarnings << text;
}
}  // namespace

// The sign of version is a switch for the test: a negative one asks for an events table with other
// columns, and its absolute value is written to the file. So -99 makes a file of version 99 whose
// events table holds only id and payload. The reason is the word expected in the name of the file
// moved aside.
void JournalTest::aFileWithoutTheEventsIsMovedAsideAndSaidOnce_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("reason");
    QTest::newRow("newer version, another table") << 99 << "newer";
    QTest::newRow("this version, events dropped") << kJournalSchemaVersion << "broken";
    QTest::newRow("newer version, events of another shape") << -99 << "newer";
}

void JournalTest::aFileWithoutTheEventsIsMovedAsideAndSaidOnce() {
    QFETCH(int, version);
    QFETCH(QString, reason);
    // The data tag contains spaces, which become dashes, so each row gets a readable file name of
    // its own.
    const QString path = dir_.filePath(QStringLiteral("unusable-%1.db").arg(QTest::currentDataTag()).replace(' ', '-'));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(
            q.exec(version < 0 ? "CREATE TABLE events(id INTEGER PRIMARY KEY, payload BLOB)" : "CREATE TABLE x(a)"));
        QVERIFY(q.exec(version < 0 ? "INSERT INTO events(payload) VALUES('kept')" : "INSERT INTO x VALUES('kept')"));
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(std::abs(version))));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    {
        Reader reader(path);  // what txwatch-events says of it
        QVERIFY(reader.error);
        QVERIFY2(reader.error->text().contains(QStringLiteral("has no events table")) ||
                     reader.error->text().contains(QStringLiteral("without the columns of a journal")),
                 qPrintable(reader.error->text()));
    }

    gWarnings.clear();
    // Installed after the reader above is gone and removed only once the journal below has ended,
    // so the count covers the journal's whole life, its shutdown included, and nothing else.
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    {
        Journal journal{Journal::Options(path)};
        QSignalSpy recorded(&journal, &Journal::eventRecorded);
        journal.start();
        // Aside already when start() returns: the outbox, which opens the file next, finds the
        // fresh journal and not the one moved away.
        const QFileInfo file(path);
        // The name ends in a part the test cannot foresee, so the folder is searched by pattern.
        // Exactly one match also rules out that the file was moved twice.
        QCOMPARE(QDir(file.absolutePath())
                     .entryList({file.fileName() + QLatin1Char('.') + reason + QStringLiteral("-*")}, QDir::Files)
                     .size(),
                 1);
        journal.record(makeEvent("alarm.raised", "critical", "temperature", "Temperature above 45.0 C"));
        QTRY_COMPARE(recorded.count(), 2);
        const auto reset = recorded[0][0].value<JournalEvent>();
        QCOMPARE(reset.kind, QStringLiteral("journal.reset"));
        const QString moved = reset.values.value("moved_to").toString();
        QVERIFY2(moved.startsWith(path + QLatin1Char('.') + reason + QLatin1Char('-')), qPrintable(moved));
        QVERIFY(QFile::exists(moved));
        QCOMPARE(recorded[1][0].value<JournalEvent>().kind, QStringLiteral("alarm.raised"));
    }
    qInstallMessageHandler(previous);
    // One warning for the whole episode, although the journal was opened, reset and written to in
    // between.
    QCOMPARE(gWarnings.size(), 1);
    QVERIFY2(gWarnings[0].startsWith(QStringLiteral("journal.reset: ")), qPrintable(gWarnings[0]));
    QVERIFY2(gWarnings[0].contains(path), qPrintable(gWarnings[0]));
    Reader reader(path);
    QVERIFY(!reader.error);
    QStringList stored = kinds(reader.all());
    stored.sort();
    QCOMPARE(stored, (QStringList{"alarm.raised", "journal.reset"}));
}

void JournalTest::anOlderFileIsMigratedAndKeepsWhatItHolds() {
    const QString path = dir_.filePath(QStringLiteral("older.db"));
    {
        // A journal of the first version, beside a table of another part of the station.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The first version's table, with one row stored at id 1 and the version number set to 1,
        // is what tells the journal to migrate. It has to be built by hand, as
        // openJournalForWriting() would create the present layout.
        QVERIFY(q.exec(
            "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, time_utc INTEGER NOT NULL,"
            " utc_offset INTEGER NOT NULL DEFAULT 0, kind TEXT NOT NULL, severity TEXT NOT NULL,"
            " subject TEXT NOT NULL DEFAULT '', text TEXT NOT NULL DEFAULT '', data TEXT NOT NULL DEFAULT '{}')"));
        QVERIFY(
            q.exec("INSERT INTO events(time_utc, kind, severity, subject, text)"
                   " VALUES(1773457925000, 'alarm.raised', 'critical', 'temperature', 'Alarm temperature raised')"));
        QVERIFY(q.exec("PRAGMA user_version = 1"));
        QVERIFY(q.exec("CREATE TABLE alert_outbox(id INTEGER PRIMARY KEY, body TEXT)"));
        QVERIFY(q.exec("INSERT INTO alert_outbox(body) VALUES('kept')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    {
        Journal journal{Journal::Options(path)};
        QSignalSpy recorded(&journal, &Journal::eventRecorded);
        journal.start();
        journal.record(makeEvent("station.start", "info", {}, "Station started"));
        QTRY_COMPARE(recorded.count(), 1);
        // The old row holds id 1, so id 2 proves that the event joined the migrated table; a fresh
        // file would have begun at 1 again. The single report also shows that no journal.reset was
        // recorded.
        QCOMPARE(recorded[0][0].value<JournalEvent>().id, 2);
    }
    Reader reader(path);
    // Declared after reader and so destroyed before it, which leaves no handle when the reader
    // removes its connection.
    QSqlDatabase db = QSqlDatabase::database(reader.name, false);
    QSqlQuery q(db);
    QVERIFY(q.exec("SELECT body FROM alert_outbox"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("kept"));
    QVERIFY(q.exec("PRAGMA user_version"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), kJournalSchemaVersion);
    // Ends the open statement, which would otherwise keep its read going on the connection that
    // the next query uses.
    q.finish();
    // The old row is found by text, through the index the migration built.
    JournalQuery text;
    // Upper case on purpose: the stored text has "raised" in lower case. The event added after the
    // migration does not contain the word, so one row is the right answer.
    text.text = QStringLiteral("RAISED");
    QList<JournalEvent> rows;
    QVERIFY(!queryEvents(db, text, rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].id, 1);
}

void JournalTest::aFullDiskQueuesTheEventsAndWritesThemWhenSpaceReturns() {
    const QString path = dir_.filePath(QStringLiteral("full.db"));
    Journal::Options o{path};
    // A short retry lets several attempts fall within the waits below, and a queue of 40 is sure
    // to overflow when 100 events arrive while nothing can be written.
    o.retryMs = 50;
    o.queueLimit = 40;
    Journal journal(o);
    QSignalSpy recorded(&journal, &Journal::eventRecorded);
    QSignalSpy failed(&journal, &Journal::writeFailed);
    QSignalSpy resumed(&journal, &Journal::writeResumed);
    journal.start();
    journal.record(makeEvent("station.start", "info", {}, "x"));
    QTRY_COMPARE(recorded.count(), 1);

    // The disk "fills": no file of this process may grow past 256 KiB.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error, which is what the journal has to cope with.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; a process may raise that again up to the hard one, and the
    // end of the test depends on it.
    small.rlim_cur = 256 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    // Whatever fails below, the later tests get their disk back.
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_FSIZE, &limit); }
    } restore{saved};
    const QString big(4000, QLatin1Char('b'));
    int sent = 0;
    // The wait turns the event loop so that a failure can be seen. At most 400 events of 4000
    // characters are sent, 1.6 million in all and about six times the limit, so the loop ends by
    // failure well before its cap. The final sum needs the exact value of sent.
    for (; sent < 400 && failed.isEmpty(); ++sent) {
        journal.record(makeEvent("test.fill", "info", {}, big));
        QTest::qWait(2);
    }
    QVERIFY2(!failed.isEmpty(), "the file-size limit was never reached");
    // The station goes on recording; more than the queue holds.
    for (int i = 0; i < 100; ++i) journal.record(makeEvent("test.late", "info", {}, QString::number(i)));
    // Six retry periods of 50 ms: the failed attempts after the first must stay silent.
    QTest::qWait(300);
    QCOMPARE(failed.count(), 1);  // said once
    QVERIFY(failed[0][0].toString().startsWith(QStringLiteral("journal error ")));

    QVERIFY(setrlimit(RLIMIT_FSIZE, &saved) == 0);
    QTRY_COMPARE(resumed.count(), 1);
    QVERIFY(journal.flush(5000));
    Reader reader(path);
    const auto rows = reader.all();
    // The newest events of the queue are all there, and a count of those that did not fit.
    QStringList lateTexts;
    qint64 droppedCount = 0;
    for (const auto& r : rows) {
        if (r.kind == u"test.late") lateTexts << r.text;
        if (r.kind == u"journal.dropped") droppedCount += r.values.value("count").toInteger();
    }
    QVERIFY(!lateTexts.isEmpty());
    QCOMPARE(lateTexts.last(), QStringLiteral("99"));
    // The kept texts must be one unbroken run up to 99, so the oldest give way first. If the first
    // one kept is 61, the run 61 to 99 has 39 entries, which is 100 - 61.
    QCOMPARE(lateTexts.size(), 100 - (lateTexts.first().toInt()));
    QVERIFY(droppedCount > 0);
    // The 1 at the front is station.start, the 1 at the end the journal.dropped notice, so there
    // may be only one notice. With 70 sent and 62 dropped, the file must hold 110 rows: 110 + 62 =
    // 1 + 70 + 100 + 1.
    QCOMPARE(rows.size() + droppedCount, 1 + sent + 100 + 1);  // every event accounted for, plus the notice
}

void JournalTest::aJournalThatCannotBeOpenedIsTriedAgainAndSaidOnce() {
    // A folder where the file should be: SQLite cannot open it until it goes away.
    const QString path = dir_.filePath(QStringLiteral("blocked.db"));
    QVERIFY(QDir().mkpath(path));
    Journal::Options o(path);
    o.retryMs = 50;
    Journal journal(o);
    QSignalSpy failed(&journal, &Journal::writeFailed);
    QSignalSpy recorded(&journal, &Journal::eventRecorded);
    journal.start();
    journal.record(makeEvent("station.start", "info", {}, "waiting"));
    QTRY_COMPARE(failed.count(), 1);
    QTest::qWait(300);  // several tries
    QCOMPARE(recorded.count(), 0);
    QCOMPARE(failed.count(), 1);
    // 14 is SQLite's result code for a database file it cannot open.
    QVERIFY(failed[0][0].toString().startsWith(QStringLiteral("journal error 14")));
    QVERIFY(QDir(path).removeRecursively());
    QTRY_COMPARE(recorded.count(), 1);
    // Both halves are needed, since QFile::exists() is also true for a folder: the path must now
    // be a file.
    QVERIFY(QDir(path).exists() == false && QFile::exists(path));
}

void JournalTest::aSecondStationOnTheSameFileIsRefused() {
    const QString path = dir_.filePath(QStringLiteral("one.db"));
    // Stays alive to the end of the test, so the file is still in use when the second journal
    // starts.
    Journal first{Journal::Options(path)};
    first.start();
    Journal second{Journal::Options(path)};
    QSignalSpy failed(&second, &Journal::writeFailed);
    second.start();
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(failed[0][0].toString().contains(QStringLiteral("another station")));
}

void JournalTest::retentionPrunesInSmallSteps() {
    const QString path = dir_.filePath(QStringLiteral("prune.db"));
    const QDateTime now(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC);
    {
        QVERIFY(!openJournalForWriting(path, "prune-writer"));
        QSqlDatabase db = QSqlDatabase::database("prune-writer", false);
        QList<JournalEvent> rows;
        // The old events lie 800 days before the fixed clock and the new ones 10 days, a second
        // apart within each group, so the order by age is the order of insertion.
        for (int i = 0; i < 60; ++i)
            rows << makeEvent("test.old", "info", {}, QString::number(i), now.addDays(-800).addSecs(i));
        for (int i = 0; i < 300; ++i)
            rows << makeEvent("test.new", "info", {}, QString::number(i), now.addDays(-10).addSecs(i));
        QVERIFY(!insertEvents(db, rows));
        db.close();
    }
    QSqlDatabase::removeDatabase("prune-writer");
    Journal::Options o{path};
    // Of 360 rows 260 have to go, which at 25 a step takes at least eleven steps. The clock is
    // fixed so that the events' ages do not depend on the day the test runs.
    o.keepRows = 100;
    o.pruneBatch = 25;
    o.clock = [now] { return now; };
    Journal journal(o);
    journal.start();
    // The macro evaluates its expression again at each try, so every look at the file uses a new
    // reader and sees what has been pruned up to then.
    QTRY_COMPARE_WITH_TIMEOUT(Reader(path).all().size(), 100, 10000);
    const auto rows = Reader(path).all();
    QCOMPARE(rows.first().text, QStringLiteral("200"));  // the newest hundred
    QCOMPARE(rows.last().text, QStringLiteral("299"));
}

QTEST_GUILESS_MAIN(JournalTest)
#include "journal_test.moc"
