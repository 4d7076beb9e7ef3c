// txwatch-events on fixture journals: its CSV byte for byte, the filters, the profile's journal,
// following a journal that a station writes, and the errors.
#include "station/journal/journal.h"
#include "station/journal/journal_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace txw;

namespace {

// Runs txwatch-events as a separate process on journal files and compares what it prints, down to
// single bytes for CSV. at() builds the events, and initTestCase() stores seven of them once in a
// fixture that the later tests share without changing it. Their ids, 1 to 7, follow the insertion
// order, and the filter tables name rows by those ids. run() serves the tests in which the program
// ends by itself; the test that follows a live journal handles its own process, next to a Journal
// that writes at the same time.
JournalEvent at(const char* utc, int offset, const char* kind, const char* severity, const QString& subject,
                const QString& text, const QJsonObject& values = {}) {
    JournalEvent e;
    e.time = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate);
    e.utcOffsetSeconds = offset;
    e.kind = QString::fromLatin1(kind);
    e.severity = QString::fromLatin1(severity);
    e.subject = subject;
    e.text = text;
    e.values = values;
    return e;
}

}  // namespace

class EventsCliTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void csvByteForByte();
    void filters_data();
    void filters();
    void readsTheProfilesJournal();
    void followsWhatTheStationWrites();
    void errors_data();
    void errors();

private:
    struct Run {
        // -1 stands for a crash or a timeout, which no row expects.
        int status;
        QByteArray out, err;
    };
    Run run(const QStringList& args);
    // A file of a newer version that holds another table and no events.
    QString newerWithoutEvents();

    // Holds the fixture and the other files for the whole test class, so what one test leaves
    // behind is still there for the next.
    QTemporaryDir dir_;
    QString fixture_;
};

void EventsCliTest::initTestCase() {
    fixture_ = dir_.filePath("fixture.db");
    // Opens the journal under a named connection that the block below fetches again. The stores'
    // functions return an error on failure, hence the negation.
    QVERIFY(!openJournalForWriting(fixture_, "fixture"));
    {
        QSqlDatabase db = QSqlDatabase::database("fixture", false);
        // The order matters, as it decides the ids. The offsets cover UTC, whole hours on both
        // sides and a half hour: 19800 s is +05:30. Among the texts are quotes, a comma and a line
        // break for the CSV quoting.
        QList<JournalEvent> rows{
            at("2026-03-14T03:12:05Z", 3600, "alarm.raised", "critical", "temperature",
               QStringLiteral("Alarm temperature raised: temperature 46.0 °C"), {{"alarm", "temperature"}}),
            at("2026-03-14T03:16:05Z", 0, "set.not_sent", "warning", "SET",
               QStringLiteral("SET not sent: \"no link\", try again\nlater")),
            at("2026-03-14T03:20:00Z", -18000, "login.failed", "warning", "=HYPERLINK(1)",
               QStringLiteral("Login failed for user =HYPERLINK(1)")),
            at("2026-03-14T03:25:00Z", 19800, "alarm.cleared", "info", "temperature",
               QStringLiteral("Alarm temperature cleared")),
            // Settings beside SETs, and the other first characters a spreadsheet takes for a formula.
            at("2026-03-14T03:30:00Z", 0, "settings.changed", "info", "+1+1", QStringLiteral("-1+1")),
            at("2026-03-14T03:31:00Z", 0, "set.sent", "info", "@SUM(1)", QStringLiteral("\tTAB")),
            at("2026-03-14T03:32:00Z", 0, "settings.changed", "info", "\rCR", QStringLiteral("plain")),
        };
        QVERIFY(!insertEvents(db, rows));
        db.close();
    }
    // Outside the block, because db has to be gone before its connection is removed.
    QSqlDatabase::removeDatabase("fixture");
}

// Starts the program with configuration and state directories under dir_, so a test without --file
// finds the journal placed there and not the user's own.
EventsCliTest::Run EventsCliTest::run(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
    env.insert("XDG_STATE_HOME", dir_.filePath("state"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("TXWATCH_BIN_DIR") + "/txwatch-events", args);
    if (!p.waitForFinished(20000)) return {-1, {}, {}};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

void EventsCliTest::csvByteForByte() {
    const Run r = run({"--file", fixture_, "--csv"});
    QCOMPARE(r.status, 0);
    // Times appear in the offset stored with the event: 03:20 UTC at -05:00 is 22:20 on the day
    // before. A cell starting with =, +, -, @, tab or carriage return gets an apostrophe in front;
    // an = later in the text does not count. Quotes go around cells with a comma, quote or line
    // break, but not around the tab. The degree sign stands in a literal of its own because the C
    // after it would be read as another hex digit.
    const QByteArray expected =
        "time,kind,severity,subject,text,id,values\r\n"
        "2026-03-14T04:12:05+01:00,alarm.raised,critical,temperature,Alarm temperature raised: temperature 46.0 "
        "\xc2\xb0"
        "C,1,"
        "\"{\"\"alarm\"\":\"\"temperature\"\"}\"\r\n"
        "2026-03-14T03:16:05+00:00,set.not_sent,warning,SET,\"SET not sent: \"\"no link\"\", try "
        "again\nlater\",2,{}\r\n"
        "2026-03-13T22:20:00-05:00,login.failed,warning,'=HYPERLINK(1),Login failed for user =HYPERLINK(1),3,{}\r\n"
        "2026-03-14T08:55:00+05:30,alarm.cleared,info,temperature,Alarm temperature cleared,4,{}\r\n"
        "2026-03-14T03:30:00+00:00,settings.changed,info,'+1+1,'-1+1,5,{}\r\n"
        "2026-03-14T03:31:00+00:00,set.sent,info,'@SUM(1),'\tTAB,6,{}\r\n"
        "2026-03-14T03:32:00+00:00,settings.changed,info,\"'\rCR\",plain,7,{}\r\n";
    QCOMPARE(r.out, expected);
}

void EventsCliTest::filters_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("family and severity") << QStringList{"--kind", "alarm.*", "--severity", "critical"} << QList<int>{1};
    // 04:16:05+01:00 is 03:16:05 UTC, exactly the time of event 2, which is included: the start of
    // the range belongs to it.
    QTest::newRow("since with an offset")
        << QStringList{"--since", "2026-03-14T04:16:05+01:00"} << QList<int>{2, 3, 4, 5, 6, 7};
    // Event 3 happened at exactly this time and is left out: the end of the range does not belong
    // to it.
    QTest::newRow("until") << QStringList{"--until", "2026-03-14T03:20:00Z"} << QList<int>{1, 2};
    // The limit keeps the newest events but prints them in time order, so 6 comes before 7.
    QTest::newRow("newest two, oldest first") << QStringList{"--limit", "2"} << QList<int>{6, 7};
    // set.* takes set.not_sent and set.sent but not settings.changed, which shares the first three
    // letters.
    QTest::newRow("a family is not a prefix") << QStringList{"--kind", "set.*"} << QList<int>{2, 6};
    QTest::newRow("text") << QStringList{"--text", "cleared"} << QList<int>{4};
}

void EventsCliTest::filters() {
    QFETCH(QStringList, args);
    QFETCH(QList<int>, ids);
    const Run r = run(QStringList{"--file", fixture_, "--json"} + args);
    QCOMPARE(r.status, 0);
    QList<int> got;
    // The JSON output is one object per line, not one array. The final line break leaves an empty
    // piece after the split, which is skipped.
    for (const QByteArray& line : r.out.split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        QVERIFY(!o.isEmpty());
        got << o.value("id").toInt();
    }
    // Comparing the lists in order checks the sequence of the output as well as the choice of
    // events.
    QCOMPARE(got, ids);
}

void EventsCliTest::readsTheProfilesJournal() {
    QDir().mkpath(dir_.filePath("state/Vesk"));
    // QFile::copy does not overwrite, so an older copy has to go first.
    QFile::remove(dir_.filePath("state/Vesk/journal.db"));
    QVERIFY(QFile::copy(fixture_, dir_.filePath("state/Vesk/journal.db")));
    // Without --file the program must find the journal through the state directory that run()
    // sets.
    const Run r = run({"--kind", "login.failed"});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.contains("login.failed"), r.out.constData());
    QVERIFY(!r.out.contains("alarm.raised"));
}

void EventsCliTest::followsWhatTheStationWrites() {
    const QString path = dir_.filePath("live.db");
    Journal journal{Journal::Options(path)};
    journal.start();
    journal.record("station.start", "info", {}, "before");
    // Waits until the first event is in the file before the reader starts, so the reader finds
    // both a journal and a row.
    QVERIFY(journal.flush(5000));

    QProcess p;
    // run() waits for the program to exit, which it does not do by itself with --follow, so this
    // test keeps the process in hand.
    p.start(qEnvironmentVariable("TXWATCH_BIN_DIR") + "/txwatch-events", {"--file", path, "--csv", "--follow"});
    QVERIFY(p.waitForStarted());
    QByteArray out;
    // The macro evaluates its condition again and again, and a read takes the bytes out of the
    // process. Adding them to out keeps a word that arrives in two pieces findable, and keeps the
    // header for the count below.
    QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("before"), 10000);
    journal.record("alarm.raised", "critical", "off_air", "while following");
    QVERIFY(journal.flush(5000));
    QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("while following"), 10000);
    // One header for the whole run: rows that arrive while following come without another.
    QCOMPARE(out.count("time,kind,severity"), 1);
    p.kill();
    p.waitForFinished();
}

// Builds an SQLite file whose user_version is 99 and that has no events table. The reader then has
// to explain itself by the version, not by a failed query on the missing table.
QString EventsCliTest::newerWithoutEvents() {
    const QString path = dir_.filePath("newer.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec("CREATE TABLE IF NOT EXISTS x(a)");
        q.exec("PRAGMA user_version = 99");
        db.close();
    }
    // By now both the query and db are out of scope, as removing the connection requires.
    QSqlDatabase::removeDatabase("newer");
    return path;
}

// Exit code 1 is for a journal that cannot be read, 2 for a wrong command line. The text file that
// stands in for a damaged journal comes from the test's source directory.
void EventsCliTest::errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("no journal") << QStringList{"--file", dir_.filePath("missing.db")} << 1
                                << QByteArray("does not exist");
    QTest::newRow("not a database") << QStringList{"--file", QFINDTESTDATA("CMakeLists.txt")} << 1
                                    << QByteArray("not a database");
    QTest::newRow("newer, without events") << QStringList{"--file", newerWithoutEvents()} << 1
                                           << QByteArray("written by a newer version of the station (schema 99");
    QTest::newRow("usage") << QStringList{"--severity", "loud"} << 2 << QByteArray("not a severity");
}

void EventsCliTest::errors() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, err);
    const Run r = run(args);
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(err), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFile::exists(dir_.filePath("missing.db")));  // a reader creates nothing
}

QTEST_GUILESS_MAIN(EventsCliTest)
#include "events_cli_test.moc"
