// A station killed (SIGKILL) in the middle of a burst of events: the next start opens the
// journal as it is, every event reported as committed is in it, and the unclean end is recorded.
#include "station/journal/journal.h"
#include "station/alarms/recorder.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace txw;

// Compares two views of one database: the ids a child process printed and the rows left after its
// death. The child's output is gathered until 300 lines have come, then it is killed and its
// remaining output is read. The parent opens the same path through Journal and Recorder, waits for
// the two events of a start after an unclean end, and then reads the rows over a separate
// read-only connection to look up the printed ids.
class JournalCrashTest : public QObject {
    Q_OBJECT
private slots:
    void killedMidBurst();
};

void JournalCrashTest::killedMidBurst() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crash.db"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/journal_burst"), {path});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    while (out.count('\n') < 300) {
        QVERIFY2(child.waitForReadyRead(10000), "the writer reported no commits");
        out += child.readAllStandardOutput();
    }
    child.kill();  // SIGKILL, mid-burst
    QVERIFY(child.waitForFinished());
    out += child.readAllStandardOutput();
    QList<qint64> reported;
    // Output such as "12\n13\n1" splits into 12, 13 and 1. Without a final newline the 1 is
    // dropped again, since it may be the start of 14.
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty()) reported << line.toLongLong();
    // A line cut by the kill is no report.
    if (!out.endsWith('\n')) reported.removeLast();
    QVERIFY(reported.size() >= 300);

    Journal journal{Journal::Options(path)};
    QSignalSpy failed(&journal, &Journal::writeFailed);
    // Both spies are connected before start(), so a failure or event reported early is still
    // counted.
    QSignalSpy recorded(&journal, &Journal::eventRecorded);
    journal.start();
    Recorder recorder(journal, defaultAlarmConfigs());
    recorder.start();
    QTRY_COMPARE(recorded.count(), 2);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(recorded[0][0].value<JournalEvent>().kind, QStringLiteral("station.unclean_stop"));
    QCOMPARE(recorded[1][0].value<JournalEvent>().kind, QStringLiteral("station.start"));

    QList<JournalEvent> rows;
    {
        QVERIFY(!openJournalReadOnly(path, "check"));
        QSqlDatabase db = QSqlDatabase::database("check", false);
        JournalQuery q;
        // The lookup below needs all the rows, more than 300 of them, so no limit may cut the
        // result.
        q.limit = 0;
        QVERIFY(!queryEvents(db, q, rows));
        QSqlQuery check(db);
        QVERIFY(check.exec("PRAGMA integrity_check"));
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        db.close();
    }
    // The copy of the connection and its query went out of scope with the block above; Qt wants
    // none left when a connection is removed.
    QSqlDatabase::removeDatabase("check");
    QSet<qint64> ids;
    for (const auto& r : rows) ids.insert(r.id);
    for (qint64 id : reported) QVERIFY2(ids.contains(id), qPrintable(QStringLiteral("event %1 lost").arg(id)));
    recorder.stop();
    QVERIFY(!QFile::exists(path + QStringLiteral(".run")));
}

QTEST_GUILESS_MAIN(JournalCrashTest)
#include "journal_crash_test.moc"
