// The whole station the way an operator meets it: a real window on an X server with a
// notification area, the real simulator on a pty or on loopback, and what lands on disk.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "ctlhost/control_widget.h"
#include "station_fixture.h"
#include "tests/support/txsim_process.h"

using namespace txwtest;

namespace {

constexpr int kLong = 30000;  // generous: a loaded two-core machine

// A station whose serial link goes to a simulator started with `simArgs`.
struct SerialStation {
    explicit SerialStation(const QStringList& simArgs)
        : link(f.root() + "/ttyTX"), sim(QStringList{"serial", "--link", link} + simArgs, "^ready ") {
        f.setting("CommON", "1");
        f.setting("Comm Port", "1");
        f.setting("1", link, "Ports");
    }
    StationFixture f;
    QString link;
    TxSimProcess sim;
};

bool inTray(txw::Form1& w) { return w.isMinimized() || !w.isVisible(); }

QStringList messageLogLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void liveFramesReachReadoutsScreenAndStatusLog();
    void overheatTurnsRedAndBringsTheWindowBack();
    void dropoutBlanksAtTheSecondSilentTickAndRecovers();
    void setReachesTheSimulator();
    void tcpRepliesGrowTheMessageLogLineByLine();
    void dynamicDnsNameReachesThePeer();
    void realProgramWritesTheStatusLog();
};

void EndToEndTest::initTestCase() {
    // trayer needs a moment to claim the notification area.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), kLong);
}

void EndToEndTest::liveFramesReachReadoutsScreenAndStatusLog() {
    SerialStation s({"--rate", "2", "--seed", "7", "--address", "321", "--freq", "98.70"});
    QVERIFY2(s.sim.started(), qPrintable(s.sim.output()));
    auto& w = s.f.window();
    w.startUp();
    QVERIFY(w.comm().PortOpen());
    QVERIFY(inTray(w));  // the station starts in the notification area

    QTRY_COMPARE_WITH_TIMEOUT(panelText(w, 1), QString("98.70"), kLong);
    QCOMPARE(w.widgets().get<QLabel>("OsenXPLabel1")->text(), QString("00321"));
    QVERIFY(inTray(w));  // a healthy transmitter raises no alarm
    QTRY_VERIFY_WITH_TIMEOUT(s.f.readStatusLog().contains("Frequency   \t98.70 Mhz\r\n"), kLong);
    QVERIFY(s.f.readStatusLog().contains("ID          \t00321\r\n"));
    QVERIFY(s.f.readStatusLog().contains("ON-Air      \tYes\r\n"));

    // What the screen shows is exactly the readout's face, digit glyphs and all.
    w.showParameter();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* panel = w.widgets().control("SegPanel1");
    const QPoint at = panel->mapTo(&w, QPoint(0, 0));
    bool same = false;
    for (int attempt = 0; attempt < 50 && !same; ++attempt) {
        QTest::qWait(100);
        const QImage shown = w.screen()
                                 ->grabWindow(w.winId(), at.x(), at.y(), panel->width(), panel->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        same = shown == panel->surface().image().convertToFormat(QImage::Format_RGB32);
    }
    QVERIFY(same);
}

void EndToEndTest::overheatTurnsRedAndBringsTheWindowBack() {
    SerialStation s({"--rate", "2", "--seed", "3", "--scenario", "overheat"});
    QVERIFY2(s.sim.started(), qPrintable(s.sim.output()));
    auto& w = s.f.window();
    w.startUp();
    QVERIFY(inTray(w));
    QTRY_COMPARE_WITH_TIMEOUT(panelColor(w, 2), 2, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(!inTray(w), kLong);
    QVERIFY(panelText(w, 2).toDouble() > 45.0);
    // Sent back to the tray while the alarm persists, the next frame brings it back again.
    w.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(!inTray(w), kLong);
}

void EndToEndTest::dropoutBlanksAtTheSecondSilentTickAndRecovers() {
    SerialStation s(
        {"--rate", "2", "--seed", "5", "--scenario", "dropout", "--dropout-after", "3", "--dropout-for", "16"});
    QVERIFY2(s.sim.started(), qPrintable(s.sim.output()));
    auto& w = s.f.window();
    QElapsedTimer lastArrival;
    lastArrival.start();
    QObject::connect(&w.comm(), &txw::MSComm::OnComm, [&] { lastArrival.restart(); });
    w.startUp();

    QTRY_COMPARE_WITH_TIMEOUT(panelText(w, 1), QString("98.70"), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(lampLit(w, "LED1"), kLong);  // a tick saw frames
    QTRY_COMPARE_WITH_TIMEOUT(panelText(w, 1), QString("---.--"), kLong);
    // Not the first tick after the last frame (within 5 s of it) but the second one.
    QVERIFY2(lastArrival.elapsed() >= 4900, qPrintable(QString::number(lastArrival.elapsed())));
    QVERIFY(!lampLit(w, "LED1"));
    QCOMPARE(w.widgets().get<QLabel>("OsenXPLabel1")->text(), QString("-----"));

    // Frames resume: the readings at once, the POWER lamp at the next tick.
    QTRY_COMPARE_WITH_TIMEOUT(panelText(w, 1), QString("98.70"), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(lampLit(w, "LED1"), kLong);
}

void EndToEndTest::setReachesTheSimulator() {
    SerialStation s({"--rate", "2", "--seed", "11", "--freq", "98.70"});
    QVERIFY2(s.sim.started(), qPrintable(s.sim.output()));
    auto& w = s.f.window();
    w.startUp();
    w.showParameter();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(panelText(w, 1), QString("98.70"), kLong);

    w.widgets().get<QRadioButton>("Option1(0)")->setChecked(true);
    w.widgets().get<QLineEdit>("Text2")->setText("99.10");
    w.widgets().get<QLineEdit>("Text3")->setText("1000");
    w.widgets().get<QLineEdit>("Text5")->setText("100");
    w.widgets().get<QLineEdit>("Text6")->setText("50");
    QTest::mouseClick(w.widgets().get<QPushButton>("Command4"), Qt::LeftButton);

    const QString line = s.sim.waitForLine(QRegularExpression("^setpoints "), kLong);
    QCOMPARE(line, QString("setpoints power=ON freq=99.10 forward=1000 reflect=100 temp=50"));
    // The transmitter follows its new set-point; the station shows it and stored the set-points.
    QTRY_COMPARE_WITH_TIMEOUT(panelText(w, 1), QString("99.10"), kLong);
    QCOMPARE(s.f.store().read("Setting", "SETFREQ", ""), QString("99.10"));
    QCOMPARE(s.f.store().read("Setting", "SETPOWER", ""), QString("1"));
}

void EndToEndTest::tcpRepliesGrowTheMessageLogLineByLine() {
    StationFixture f;
    TxSimProcess sim({"tcp", "--listen", "127.0.0.1:0", "--seed", "2", "--address", "12", "--frames", "3"},
                     "^listening ");
    QVERIFY2(sim.started(), qPrintable(sim.output()));
    const QString port = sim.firstLine().section(':', -1);
    f.setting("TCPON", "1");
    f.setting("IP", "127.0.0.1");
    f.setting("PORT", port);
    auto& w = f.window();
    w.startUp();
    QVERIFY(w.network().TMgetTCP().isActive());

    QTRY_COMPARE_WITH_TIMEOUT(messageLogLines(f.messageLogPath()).size(), 3, 60000);
    const QRegularExpression reply(R"(^\d{5} [01] \d{5} [01] \d{4} \d{3} \d{3} \d{3} \d{3} \d{3} \d{3} \d{3}$)");
    for (const QString& line : messageLogLines(f.messageLogPath()))
        QVERIFY2(reply.match(line).hasMatch(), qPrintable(line));
    QCOMPARE(sim.countLines(QRegularExpression("^status ")), 3);
    QCOMPARE(w.widgets().get<QLabel>("OsenXPLabel1")->text(), QString("00012"));
    QVERIFY(!QFile::exists(f.statusLogPath()));  // TCP replies never write the status log
    // The simulator has stopped answering: no further line appears.
    QTest::qWait(4000);
    QCOMPARE(messageLogLines(f.messageLogPath()).size(), 3);
}

void EndToEndTest::dynamicDnsNameReachesThePeer() {
    StationFixture f;
    TxSimProcess sim({"tcp", "--listen", "127.0.0.1:0", "--seed", "9", "--address", "77"}, "^listening ");
    QVERIFY2(sim.started(), qPrintable(sim.output()));
    f.setting("DDNSON", "1");
    f.setting("DDNS_URL", "localhost");  // resolved by the station's own lookup, from /etc/hosts
    f.setting("DDNS_PORT", sim.firstLine().section(':', -1));
    auto& w = f.window();
    w.startUp();
    QVERIFY(w.network().TMgetDDNS().isActive());
    QVERIFY(!w.network().TMgetTCP().isActive());
    QTRY_VERIFY_WITH_TIMEOUT(messageLogLines(f.messageLogPath()).size() >= 2, 60000);
    QCOMPARE(w.widgets().get<QLabel>("OsenXPLabel1")->text(), QString("00077"));
    QVERIFY(w.printedLines().join('\n').contains("Connected to 127.0.0.1[7]"));
}

void EndToEndTest::realProgramWritesTheStatusLog() {
    QTemporaryDir dir;
    const QString link = dir.path() + "/ttyTX";
    TxSimProcess sim({"serial", "--link", link, "--rate", "2", "--address", "42", "--freq", "101.30"}, "^ready ");
    QVERIFY2(sim.started(), qPrintable(sim.output()));
    QDir().mkpath(dir.path() + "/config/Vesk");
    QFile conf(dir.path() + "/config/Vesk/Vesk.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(("[Setting]\nCommON=1\nComm%20Port=1\n\n[Ports]\n1=" + link + "\n").toUtf8());
    conf.close();

    QProcess station;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
    env.insert("XDG_STATE_HOME", dir.path() + "/state");
    station.setProcessEnvironment(env);
    station.start(binDir() + "/txwatch");
    QVERIFY(station.waitForStarted(10000));
    const QString logPath = dir.path() + "/state/Vesk/Log-Vesk.txt";
    const auto log = [&] {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("Frequency   \t101.30 Mhz\r\n"), kLong);
    QVERIFY(log().contains("ID          \t00042\r\n"));
    QCOMPARE(log().count("Update Time"), 1);
    QCOMPARE(station.state(), QProcess::Running);
    // The previous record's file waits beside the log for the next frame, and goes with a
    // clean stop.
    const auto temporaries = [&] {
        return QDir(dir.path() + "/state/Vesk").entryList({"Log-Vesk.txt.*.tmp"}, QDir::Files | QDir::Hidden);
    };
    QTRY_COMPARE_WITH_TIMEOUT(temporaries().size(), 1, kLong);
    station.terminate();
    QVERIFY(station.waitForFinished(10000));
    QCOMPARE(temporaries(), QStringList{});
}

QTEST_MAIN(EndToEndTest)
#include "e2e_station_test.moc"
