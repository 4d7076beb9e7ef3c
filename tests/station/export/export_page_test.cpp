// The status page in headless Chromium: it loads, shows the readings, follows an update within
// two seconds and shows the alarm that came with it.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>

#include <unistd.h>

#include "export_support.h"
#include "station_process.h"
#include "tests/support/txsim_process.h"
#include "station/export/export_server.h"

using namespace txw;
using namespace txwtest;

namespace {

SnapshotPtr reading(std::int32_t forwardTenths, bool reflectedAlarm) {
    auto s = std::make_shared<ExportSnapshot>();
    s->station = "Hilltop <b>&amp;</b>";
    s->raw = {true, 42, 9870, forwardTenths, 31, 355, 489, 122, 87, 310, 305};
    s->onAir = true;
    s->locked = true;
    s->telemetryUp = true;
    s->transmitterId = 42;
    s->alarms = {{"reflected", "critical", true, reflectedAlarm, false, {}}};
    s->time = QDateTime::currentDateTimeUtc();
    JournalEvent ev;
    ev.time = s->time;
    ev.kind = "alarm.raised";
    ev.severity = "critical";
    ev.text = "<img src=x onerror=alert(1)>";
    s->events = {ev};
    return s;
}

// The page's document after `budgetMs` of virtual time.
QString dumpDom(quint16 port, int budgetMs) {
    QTemporaryDir profile;
    QStringList args{"--headless",
                     "--disable-gpu",
                     "--no-first-run",
                     "--disable-background-networking",
                     "--disable-component-update",
                     "--disable-sync",
                     "--user-data-dir=" + profile.path(),
                     QStringLiteral("--virtual-time-budget=%1").arg(budgetMs),
                     "--dump-dom",
                     QStringLiteral("http://127.0.0.1:%1/").arg(port)};
    if (::geteuid() == 0) args.prepend("--no-sandbox");
    QProcess chromium;
    chromium.start("/usr/bin/chromium", args);
    if (!chromium.waitForStarted(10000)) return "chromium is missing (scripts/bootstrap installs it)";
    // The server answers from its own thread, so this thread may simply wait.
    if (!chromium.waitForFinished(60000)) {
        chromium.kill();
        chromium.waitForFinished();
    }
    return QString::fromUtf8(chromium.readAllStandardOutput());
}

QString valueOf(const QString& dom, const QString& id) {
    const QRegularExpression re(QStringLiteral("id=\"%1\"[^>]*data-value=\"([^\"]*)\"").arg(id));
    return re.match(dom).captured(1);
}

}  // namespace

class ExportPageTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheReadingsAndFollowsAnUpdate();
    void showsTheSimulatorThroughTheProgram();
    void showsTheActiveForecasts();
};

void ExportPageTest::showsTheReadingsAndFollowsAnUpdate() {
    ExportServer server;
    HttpOptions o;
    o.listen = {"127.0.0.1", 0};
    QString error;
    QVERIFY2(server.start(o, &error), qPrintable(error));
    server.setSnapshot(reading(5123, false));

    const QString first = dumpDom(server.port(), 500);
    QCOMPARE(valueOf(first, "forward_w"), QString("512.3"));
    QCOMPARE(valueOf(first, "frequency_mhz"), QString("98.70"));
    QCOMPARE(valueOf(first, "temperature_c"), QString("35.5"));
    QVERIFY(first.contains(QRegularExpression("class=\"lamp lit\" id=\"lamp-on_air\"")));
    QVERIFY(!first.contains("data-alarm="));
    // Outside texts are shown as text, never as markup.
    QVERIFY(first.contains("Hilltop &lt;b&gt;&amp;amp;&lt;/b&gt;"));
    QVERIFY(!first.contains("<img src=\"x\""));

    // Right after the page's first poll the transmitter changes: the next polls show it.
    std::atomic<bool> changed{false};
    connect(
        &server, &ExportServer::requestServed, &server,
        [&](const QString& path, int) {
            if (path == "/status.json" && !changed.exchange(true)) server.setSnapshot(reading(7777, true));
        },
        Qt::DirectConnection);
    const QString second = dumpDom(server.port(), 2000);
    QVERIFY(changed);
    QCOMPARE(valueOf(second, "forward_w"), QString("777.7"));
    QVERIFY(second.contains("data-alarm=\"reflected\""));
}

// The real program fed by the simulated transmitter: the page shows its frequency (exact to the
// set-point) and identifier, and the lamps of a transmitter on air.
void ExportPageTest::showsTheSimulatorThroughTheProgram() {
    QTemporaryDir dir;
    const QString line = dir.filePath("ttyUSB0");
    TxSimProcess sim({"serial", "--link", line, "--rate", "5", "--freq", "101.30", "--address", "321"}, "^ready ");
    QVERIFY(sim.started());
    StationProcess station(dir.path());
    const quint16 port = freeLoopbackPort();
    station.store().write("Setting", "CommON", "1");
    station.store().write("Setting", "Comm Port", "1");
    station.store().write("Ports", "1", line);
    station.store().write("Export", "Listen", QStringLiteral("127.0.0.1:%1").arg(port));
    station.store().write("Export", "StationName", "Riverside");
    QVERIFY(station.start());
    QVERIFY(waitFor([&] { return httpGet(port, "/metrics").body.contains("txwatch_frequency_hertz"); }, 30000));

    const QString dom = dumpDom(port, 1500);
    QCOMPARE(valueOf(dom, "frequency_mhz"), QString("101.30"));
    QVERIFY2(dom.contains("<b id=\"transmitter\">00321</b>"), qPrintable(dom.left(2000)));
    QVERIFY(dom.contains("<h1 id=\"station\">Riverside</h1>"));
    QVERIFY(dom.contains(QRegularExpression("class=\"lamp lit\" id=\"lamp-on_air\"")));
    QVERIFY(dom.contains(QRegularExpression("class=\"lamp lit\" id=\"lamp-telemetry_up\"")));
    QVERIFY(!valueOf(dom, "forward_w").contains('-'));
}

// An active forecast is listed with its text (as text) and the time of its crossing.
void ExportPageTest::showsTheActiveForecasts() {
    ExportServer server;
    HttpOptions o;
    o.listen = {"127.0.0.1", 0};
    QString error;
    QVERIFY2(server.start(o, &error), qPrintable(error));
    auto s = std::const_pointer_cast<ExportSnapshot>(reading(5123, false));
    ForecastState f;
    f.alarm = "temperature";
    f.text = "temperature 41.2 °C rising 0.5 °C/min: alarm level 45 °C in about 8 min <b>";
    f.crossing = QDateTime(QDate(2026, 12, 19), QTime(3, 40, 5), Qt::UTC);
    s->forecasts = {f};
    server.setSnapshot(s);
    const QString dom = dumpDom(server.port(), 500);
    QVERIFY(dom.contains("data-forecast=\"temperature\""));
    QVERIFY(dom.contains("rising 0.5 °C/min: alarm level 45 °C in about 8 min &lt;b&gt; (2026-12-19 03:40:05Z)"));
}

QTEST_GUILESS_MAIN(ExportPageTest)
#include "export_page_test.moc"
