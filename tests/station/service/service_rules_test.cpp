// The station's service log lines and its notifications to the service manager.
#include <QTest>

#include "notify_listener.h"
#include "station/shell/service_log.h"
#include "station/shell/service_notify.h"

using txw::LogPriority;

// Most rules are checked as plain functions on data rows. The socket tests send real datagrams to
// a NotifyListener, and the last one also needs the event loop.
class ServiceRulesTest : public QObject {
    Q_OBJECT

private slots:
    void logLine_data() {
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("warning") << int(LogPriority::Warning) << "Export off" << QByteArray("<4>txwatch: Export off\n");
        QTest::newRow("notice") << int(LogPriority::Notice) << "stopping" << QByteArray("<5>txwatch: stopping\n");
        // One message stays one line, whatever it holds.
        QTest::newRow("line breaks") << int(LogPriority::Error) << "The station cannot start.\nError 8002: x\n"
                                     << QByteArray("<3>txwatch: The station cannot start. Error 8002: x\n");
        // The escape byte and the tab each become one space, so the colour code survives as the
        // harmless text "[31m".
        QTest::newRow("escape and tab") << int(LogPriority::Info) << "a\x1b[31mred\tb"
                                        << QByteArray("<6>txwatch: a [31mred b\n");
        // Carriage return and line feed are replaced one by one, hence two spaces here. The line
        // break at the very end of the "line breaks" row leaves no space behind.
        QTest::newRow("carriage return") << int(LogPriority::Info) << "Remote\r\nnot"
                                         << QByteArray("<6>txwatch: Remote  not\n");
        QTest::newRow("non-ASCII") << int(LogPriority::Info) << QString::fromUtf8("27 °C")
                                   << QByteArray("<6>txwatch: 27 °C\n");
        // Text that already starts with the program's name does not get it a second time.
        QTest::newRow("named already") << int(LogPriority::Warning) << "txwatch: [Alarms] TempLimit: \"x\""
                                       << QByteArray("<4>txwatch: [Alarms] TempLimit: \"x\"\n");
        // Even an empty message gives a complete line: priority, name, the separating space and
        // the newline.
        QTest::newRow("empty") << int(LogPriority::Debug) << "" << QByteArray("<7>txwatch: \n");
    }
    void logLine() {
        QFETCH(int, priority);
        QFETCH(QString, text);
        QFETCH(QByteArray, line);
        QCOMPARE(txw::serviceLogLine(LogPriority(priority), text), line);
    }

    void qtMessagesKeepTheirWeight() {
        QCOMPARE(txw::priorityOf(QtDebugMsg), LogPriority::Debug);
        QCOMPARE(txw::priorityOf(QtInfoMsg), LogPriority::Info);
        QCOMPARE(txw::priorityOf(QtWarningMsg), LogPriority::Warning);
        QCOMPARE(txw::priorityOf(QtCriticalMsg), LogPriority::Error);
        QCOMPARE(txw::priorityOf(QtFatalMsg), LogPriority::Critical);
    }

    void watchdogInterval_data() {
        QTest::addColumn<QByteArray>("usec");
        QTest::addColumn<QByteArray>("pid");
        QTest::addColumn<qint64>("expected");  // -1: no watchdog
        QTest::newRow("for any process") << QByteArray("30000000") << QByteArray() << qint64(30000000);
        // 4242 is the process id that watchdogInterval() passes as its own, so this row matches
        // and the next one, 4243, does not.
        QTest::newRow("for this process") << QByteArray("5000000") << QByteArray("4242") << qint64(5000000);
        // A watchdog variable inherited from a parent is not this process's.
        QTest::newRow("for another process") << QByteArray("5000000") << QByteArray("4243") << qint64(-1);
        QTest::newRow("unset") << QByteArray() << QByteArray() << qint64(-1);
        QTest::newRow("zero") << QByteArray("0") << QByteArray() << qint64(-1);
        // The whole text must be a number: "5s" is not read as 5.
        QTest::newRow("garbage") << QByteArray("5s") << QByteArray() << qint64(-1);
        QTest::newRow("negative") << QByteArray("-5") << QByteArray() << qint64(-1);
        // An unreadable process id turns the watchdog off although the interval itself is valid.
        QTest::newRow("pid garbage") << QByteArray("5000000") << QByteArray("x") << qint64(-1);
    }
    void watchdogInterval() {
        QFETCH(QByteArray, usec);
        QFETCH(QByteArray, pid);
        QFETCH(qint64, expected);
        // The process id is an argument, so the rows need not know the id of the running test. An
        // empty result is mapped to -1 for the comparison, and the count is compared with the
        // variable's microseconds unchanged.
        const auto interval = txw::serviceWatchdogInterval(usec, pid, 4242);
        QCOMPARE(interval ? qint64(interval->count()) : qint64(-1), expected);
    }

    void noticesReachTheSocket() {
        txwtest::NotifyListener listener;
        QVERIFY(listener.ok());
        QVERIFY(txw::sendServiceNotice(listener.path().toLocal8Bit(), "READY=1"));
        QVERIFY(txw::sendServiceNotice(listener.path().toLocal8Bit(), "STATUS=on air\nWATCHDOG=1"));
        // Each datagram stays one entry, so the second notice keeps its inner newline instead of
        // splitting in two.
        QTRY_COMPARE(listener.received(), (QByteArrayList{"READY=1", "STATUS=on air\nWATCHDOG=1"}));
    }

    void aFullSocketNeverHoldsTheSender() {
        // A manager that reads nothing: the notices beyond its queue are dropped, none waits.
        txwtest::NotifyListener deaf;
        QVERIFY(deaf.ok());
        int sent = 0;
        // No events run inside this loop, so the listener's notifier cannot empty the queue
        // between sends. Each true adds 1 to the sum, and a send to the full queue has to return
        // false at once.
        for (int i = 0; i < 1000; ++i) sent += txw::sendServiceNotice(deaf.path().toLocal8Bit(), "WATCHDOG=1");
        QVERIFY(sent > 0);
        QVERIFY(sent < 1000);
        // The queue is read here for the first time. Equal counts show that true was returned for
        // exactly the notices that were queued.
        QCOMPARE(deaf.received().size(), qsizetype(sent));
    }

    void badSocketNamesSendNothing() {
        QVERIFY(!txw::sendServiceNotice(QByteArray(), "READY=1"));
        QVERIFY(!txw::sendServiceNotice("@", "READY=1"));
        QVERIFY(!txw::sendServiceNotice("relative/notify", "READY=1"));
        // With the slash this is 201 characters, more than the 108 bytes Linux has for a socket
        // path.
        QVERIFY(!txw::sendServiceNotice('/' + QByteArray(200, 'a'), "READY=1"));
        QVERIFY(!txw::sendServiceNotice("/nonexistent-folder/notify", "READY=1"));
    }

    void watchdogPingsFromTheLoop() {
        txwtest::NotifyListener listener;
        QVERIFY(listener.ok());
        qputenv("NOTIFY_SOCKET", listener.path().toLocal8Bit());
        // 200000 microseconds is 0.2 s, short enough for three pings to arrive within the default
        // wait of QTRY_VERIFY.
        qputenv("WATCHDOG_USEC", "200000");
        // A process id left over from the test runner's environment could rule this process out,
        // as in the "for another process" row.
        qunsetenv("WATCHDOG_PID");
        {
            txw::ServiceWatchdog watchdog;
            QVERIFY(watchdog.active());
            // The wait runs the event loop, which both the pings and the listener's notifier
            // depend on. The count takes in entries that equal "WATCHDOG=1" exactly.
            QTRY_VERIFY(listener.received().count("WATCHDOG=1") >= 3);
        }
        qunsetenv("WATCHDOG_USEC");
        // The notification socket is still set at this point, so it is the missing interval alone
        // that leaves this watchdog inactive.
        txw::ServiceWatchdog none;
        QVERIFY(!none.active());
        qunsetenv("NOTIFY_SOCKET");
    }
};

QTEST_GUILESS_MAIN(ServiceRulesTest)
#include "service_rules_test.moc"
