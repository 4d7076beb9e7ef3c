// The real program without a display: `txwatch --headless` reading the simulator, writing the
// status log, serving /metrics and publishing to a broker, reloading on SIGHUP and stopping on
// SIGTERM; and the window program's answers when there is no display.
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "notify_listener.h"
#include "tests/station/export/export_support.h"
#include "tests/support/txsim_process.h"

using txwtest::binDir;
using txwtest::waitFor;

namespace {

// The built txwatch program runs as a child process and is judged from outside, by its files, HTTP
// replies, broker messages, service notifications, output and exit code. One test takes a single
// station through start, reload and stop, each phase building on the one before. The other starts
// the program once per table row and checks how it answers and ends. Both strip the display from
// the environment and point the configuration and state folders into a temporary directory. This
// limit in milliseconds bounds the long waits, which end early once their condition holds.
constexpr int kLong = 60000;

// The child would otherwise inherit the desktop or the service manager of whoever runs the tests.
// A leftover QT_QPA_PLATFORM could select a plugin that needs no display, and a leftover
// NOTIFY_SOCKET would send notifications to the wrong listener.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NOTIFY_SOCKET", "WATCHDOG_USEC"})
        env.remove(name);
    return env;
}

// A file that cannot be opened reads as empty text, so the polling checks may call this before the
// station has created its log.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// The file closes on return, so the new text is completely written before the caller sends the
// reload signal.
void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray settingsText(const QString& tty, quint16 http, quint16 mqtt, int publishSeconds) {
    // arg() replaces the lowest-numbered marker left. The %20 in "Comm%20Port" counts as marker
    // 20, so it survives only because the four calls use up %1 to %4; a fifth call would overwrite
    // it. The alarm limit "warm" is deliberately no number and causes the warning counted at the
    // end of the station test.
    return QStringLiteral(
               "[Setting]\nCommON=1\nComm%20Port=1\n\n[Ports]\n1=%1\n\n"
               "[Export]\nListen=127.0.0.1:%2\nMqttUrl=mqtt://127.0.0.1:%3\nStationName=hill\n"
               "PublishSeconds=%4\n\n[Alarms]\ntemperature\\high=warm\n")
        .arg(tty)
        .arg(http)
        .arg(mqtt)
        .arg(publishSeconds)
        .toUtf8();
}

}  // namespace

class HeadlessTest : public QObject {
    Q_OBJECT

private slots:
    void stationRunsWithoutADisplay() {
        if (!QFile::exists("/usr/sbin/mosquitto")) QSKIP("mosquitto is not installed (scripts/bootstrap installs it)");
        QTemporaryDir dir;
        const QString tty = dir.filePath("ttyTX");
        txwtest::TxSimProcess sim({"serial", "--link", tty, "--rate", "5", "--address", "42", "--freq", "101.30"},
                                  "^ready ");
        QVERIFY2(sim.started(), qPrintable(sim.output()));
        // The line after the reload: another transmitter.
        const QString otherTty = dir.filePath("ttyOther");
        // This second simulator runs from the beginning, so the reload only has to switch lines.
        // Its address 77 shows in the log and the metrics which line is being read.
        txwtest::TxSimProcess other({"serial", "--link", otherTty, "--rate", "5", "--address", "77"}, "^ready ");
        QVERIFY2(other.started(), qPrintable(other.output()));
        txwtest::Broker broker;
        QVERIFY2(broker.start(), qPrintable(broker.log()));
        // Subscribing before the station starts means that its first status document can be
        // counted too.
        txwtest::Subscriber subscriber(broker.port());
        QVERIFY(subscriber.waitConnected(kLong));
        txwtest::NotifyListener notify;
        QVERIFY(notify.ok());

        // A service's own files: the settings named on the command line, the state in a folder
        // that does not exist yet.
        const quint16 http = txwtest::freeLoopbackPort();
        const QString conf = dir.filePath("etc/txwatch.conf");
        QVERIFY(QDir().mkpath(dir.filePath("etc")));
        // With an hour between publications, a second regular one cannot fall within the quiet
        // period checked below.
        writeText(conf, settingsText(tty, http, broker.port(), 3600));
        const QString state = dir.filePath("var/lib/txwatch");

        QProcess station;
        QProcessEnvironment env = withoutDisplay();
        env.insert("NOTIFY_SOCKET", notify.path());
        // The value is in microseconds, so the watchdog period is 0.4 seconds and several pings
        // arrive within a short run.
        env.insert("WATCHDOG_USEC", "400000");
        // These two folders must stay unmade: the checks below prove that --settings and --state
        // take the place of the default locations.
        env.insert("XDG_CONFIG_HOME", dir.filePath("unused-config"));
        env.insert("XDG_STATE_HOME", dir.filePath("unused-state"));
        station.setProcessEnvironment(env);
        station.start(binDir() + "/txwatch", {"--headless", "--settings", conf, "--state", state});
        QVERIFY(station.waitForStarted(10000));

        // The status log, in the folder given.
        QTRY_VERIFY_WITH_TIMEOUT(readText(state + "/Log-Vesk.txt").contains("Frequency   \t101.30 Mhz\r\n"), kLong);
        QVERIFY(readText(state + "/Log-Vesk.txt").contains("ID          \t00042\r\n"));
        QVERIFY(!QFileInfo::exists(dir.filePath("unused-state")));
        QVERIFY(!QFileInfo::exists(dir.filePath("unused-config")));

        // The metrics.
        txwtest::HttpReply reply;
        QVERIFY(waitFor(
            [&] {
                // The reply is kept outside the lambda, so the frequency check after the wait
                // reads the same answer that satisfied it.
                reply = txwtest::httpGet(http, "/metrics");
                return reply.body.contains("txwatch_telemetry_up{station=\"hill\",transmitter=\"00042\"} 1");
            },
            kLong));
        // The metric is in hertz: the simulator's 101.30 MHz becomes 101300000.
        QVERIFY(reply.body.contains("txwatch_frequency_hertz{station=\"hill\",transmitter=\"00042\"} 101300000"));

        // Ready, and the watchdog pinged from the running loop.
        QTRY_VERIFY_WITH_TIMEOUT(notify.has("READY=1"), kLong);
        QTRY_VERIFY_WITH_TIMEOUT(notify.received().count("WATCHDOG=1") >= 3, kLong);

        // No window system was opened: no platform plugin is loaded.
        const QString maps = readText(QStringLiteral("/proc/%1/maps").arg(station.processId()));
        // An empty text would let the next check pass without having looked at anything.
        QVERIFY(!maps.isEmpty());
        QVERIFY2(!maps.contains("/platforms/"), "a Qt platform plugin is loaded");

        // PublishSeconds=3600: one status document, then none while frames keep coming.
        const QString topic = "txwatch/hill/status";
        QVERIFY(waitFor([&] { return !subscriber.on(topic).empty(); }, kLong));
        // A fixed pause is needed, since the point is that nothing arrives. At the one-second
        // interval used after the reload, further documents would appear within these 2.5 seconds.
        QTest::qWait(2500);
        QCOMPARE(subscriber.on(topic).size(), std::size_t(1));

        // SIGHUP reads the settings again: PublishSeconds=1 now, and the serial port is mapped
        // to another line.
        writeText(conf, settingsText(otherTty, http, broker.port(), 1));
        ::kill(station.processId(), SIGHUP);
        QTRY_VERIFY_WITH_TIMEOUT(notify.has("RELOADING=1"), kLong);
        // One document dates from before the reload, so four require at least three new ones. A
        // single publication caused by the reload itself would not be enough.
        QVERIFY(waitFor([&] { return subscriber.on(topic).size() >= 4; }, kLong));
        // SIGHUP ends a process that does not handle it, so still running shows that the signal
        // was taken as a request.
        QCOMPARE(station.state(), QProcess::Running);
        // The station's own settings load ran again too: it reads the other line now.
        QTRY_VERIFY_WITH_TIMEOUT(readText(state + "/Log-Vesk.txt").contains("ID          \t00077\r\n"), kLong);
        QVERIFY(waitFor(
            [&] {
                return txwtest::httpGet(http, "/metrics")
                    .body.contains("txwatch_telemetry_up{station=\"hill\",transmitter=\"00077\"} 1");
            },
            kLong));

        // SIGTERM: a clean stop, recorded in the journal.
        ::kill(station.processId(), SIGTERM);
        // The result is kept and checked only after standard error has been read, so that a
        // timeout can be reported together with the station's log.
        const bool finished = station.waitForFinished(kLong);
        const QString log = QString::fromUtf8(station.readAllStandardError());
        QVERIFY2(finished, qPrintable(log));
        // A process killed by an unhandled SIGTERM would be reported as CrashExit, so this also
        // proves that the signal was handled.
        QCOMPARE(station.exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.exitCode(), 0);
        QVERIFY(notify.has("STOPPING=1"));
        QProcess events;
        events.start(binDir() + "/txwatch-events", {"--file", state + "/journal.db"});
        QVERIFY(events.waitForFinished(kLong));
        const QString journal = QString::fromUtf8(events.readAllStandardOutput());
        QVERIFY2(journal.contains("station.start"), qPrintable(journal));
        // section() with -1 takes the last line. Without trimmed(), a final line break would make
        // that last section empty.
        QVERIFY2(journal.trimmed().section('\n', -1).contains("station.stop"), qPrintable(journal));

        // Every line of its log carries a priority and no colour.
        const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        for (const QString& line : lines) {
            // The number in angle brackets is the syslog priority, from 0 to 7, which the systemd
            // journal reads from the start of a line.
            QVERIFY2(QRegularExpression("^<[0-7]>txwatch: ").match(line).hasMatch(), qPrintable(line));
            // Character 0x1b is the escape that begins terminal colour sequences.
            QVERIFY2(!line.contains(QChar(0x1b)), qPrintable(line));
        }
        QVERIFY(lines.filter("reading the settings again").size() == 1);
        // A bad alarm value is said at the start and again at the reload, as a warning.
        QCOMPARE(lines.filter(QRegularExpression("^<4>txwatch: \\[Alarms\\] temperature/high: the value is not "
                                                 "usable")).size(),
                 2);
    }

    void windowProgramWithoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("display");  // empty: unset
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");  // expected on standard output
        QTest::addColumn<QString>("err");  // the one line on standard error
        // The status column follows one rule through the table: 2 for a command line that makes no
        // sense, 1 for a sensible one that cannot be carried out, and 0 for help and version.
        QTest::newRow("no display") << QStringList{} << "" << 1 << ""
                                    << "DISPLAY nor WAYLAND_DISPLAY is set";
        QTest::newRow("bad option") << QStringList{"--nonsense"} << "" << 2 << ""
                                    << "Unknown option 'nonsense'";
        QTest::newRow("stray word") << QStringList{"--show", "stray"} << "" << 2 << ""
                                    << "unexpected argument 'stray'";
        // The complaint must name --bogus and not -platform: Qt's own option and its value are set
        // aside before the program judges the rest.
        QTest::newRow("window-system option kept out")
            << QStringList{"-platform", "offscreen", "--bogus"} << "" << 2 << ""
            << "Unknown option 'bogus'";
        QTest::newRow("help") << QStringList{"--help"} << "" << 0 << "--headless"
                              << "";
        QTest::newRow("version") << QStringList{"--version"} << "" << 0 << "txwatch "
                                 << "";
        QTest::newRow("show and headless") << QStringList{"--show", "--headless"} << "" << 2 << ""
                                           << "--show and --headless exclude each other";
        QTest::newRow("settings file missing")
            << QStringList{"--headless", "--settings", "/nonexistent/tx.conf"} << "" << 1 << ""
            << "--settings /nonexistent/tx.conf: no such file";
        // The kernel lets nobody create folders in /proc, not even root, so this row does not
        // depend on the user running it.
        QTest::newRow("state folder impossible")
            << QStringList{"--headless", "--state", "/proc/txwatch-state"} << "" << 1 << ""
            << "--state /proc/txwatch-state: the folder cannot be made";
        // A display that is named but not there: one line naming it, exit 1, no abort.
        QTest::newRow("unreachable display")
            << QStringList{} << ":917" << 1 << ""
            << "the display cannot be opened (DISPLAY \":917\", WAYLAND_DISPLAY unset)";
    }
    void windowProgramWithoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(QString, display);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir home;
        QProcess program;
        QProcessEnvironment env = withoutDisplay();
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_STATE_HOME", home.filePath("state"));
        // The variable is set only for rows that name a display; an empty column leaves it unset,
        // which the program reports differently.
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        program.setProcessEnvironment(env);
        program.start(binDir() + "/txwatch", args);
        QVERIFY(program.waitForFinished(kLong));
        // An abort, as Qt does when no platform plugin can start, would show up here as CrashExit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(program.readAllStandardError());
        // Every text contains the empty one, so rows with an empty `out` do not restrict standard
        // output.
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        // Standard error is stricter: an empty `err` means that nothing at all may be written
        // there.
        if (err.isEmpty()) {
            QCOMPARE(stdErr, QString());
        } else {
            // The prefix, the final line break and the count of one together demand exactly one
            // line, so extra messages from a library also fail the row.
            QVERIFY2(stdErr.startsWith("txwatch: ") && stdErr.endsWith('\n') && stdErr.count('\n') == 1,
                     qPrintable(stdErr));
            QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
            // The word comes from Qt's own message about a platform plugin that failed to start,
            // which must not reach the user.
            QVERIFY(!stdErr.contains("Reinstalling"));
        }
    }
};

QTEST_GUILESS_MAIN(HeadlessTest)
#include "headless_test.moc"
