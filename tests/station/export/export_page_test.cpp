// The status page in headless Chromium: it loads, shows the readings, follows an update within
// two seconds and shows the alarm that came with it.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>
#include <atomic>
#include <memory>
#include <vector>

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
QString dumpDom(quint16 port, int budgetMs, const QString& zone = {}) {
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
    if (!zone.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TZ", zone);
        chromium.setProcessEnvironment(env);
    }
    chromium.start("/usr/bin/chromium", args);
    if (!chromium.waitForStarted(10000)) return "chromium is missing (scripts/bootstrap installs it)";
    // Events flow meanwhile, for a relay on this thread.
    if (!waitFor([&] { return chromium.state() == QProcess::NotRunning; }, 60000)) {
        chromium.kill();
        chromium.waitForFinished();
    }
    return QString::fromUtf8(chromium.readAllStandardOutput());
}

// A relay in front of the endpoint that goes away for good, as a station that stops would,
// once it has passed `answers` requests for the status document.
class StoppingRelay : public QObject {
public:
    StoppingRelay(quint16 target, int answers) : target_(target), left_(answers) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) relay(client);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    bool stopped() const { return stopped_; }

private:
    void relay(QTcpSocket* client) {
        auto* upstream = new QTcpSocket(client);
        upstream->connectToHost(QHostAddress::LocalHost, target_);
        connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
            const QByteArray data = client->readAll();
            if (data.contains("GET /status.json") && --left_ < 0) return stop();
            upstream->write(data);
        });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        clients_.push_back(client);
    }
    void stop() {
        stopped_ = true;
        server_.close();
        for (const QPointer<QTcpSocket>& c : clients_)
            if (c) c->abort();
    }

    QTcpServer server_;
    quint16 target_;
    int left_;
    bool stopped_ = false;
    std::vector<QPointer<QTcpSocket>> clients_;
};

QString valueOf(const QString& dom, const QString& id) {
    const QRegularExpression re(QStringLiteral("id=\"%1\"[^>]*data-value=\"([^\"]*)\"").arg(id));
    return re.match(dom).captured(1);
}

}  // namespace

class ExportPageTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheReadingsAndFollowsAnUpdate();
    void goesStaleAtTheFirstPollWithoutAnAnswer();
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

void ExportPageTest::goesStaleAtTheFirstPollWithoutAnAnswer() {
    ExportServer server;
    HttpOptions o;
    o.listen = {"127.0.0.1", 0};
    QString error;
    QVERIFY2(server.start(o, &error), qPrintable(error));
    auto s = std::make_shared<ExportSnapshot>(*reading(5123, true));
    s->time = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    s->lastFrame = s->time.addMSecs(-2500);
    s->alarms = {{"reflected", "critical", true, true, false, s->time.addSecs(-90)},
                 {"temperature", "warning", true, true, false, s->time.addSecs(-30)}};
    server.setSnapshot(s);

    // Live first: the age of the last frame, the alarms in their severities with their times.
    StoppingRelay live(server.port(), 1000);
    const QString fresh = dumpDom(live.port(), 1500, "Asia/Kolkata");
    QVERIFY2(fresh.contains("<p id=\"stale\" role=\"alert\" hidden=\"\">"), qPrintable(fresh.left(3000)));
    QVERIFY(fresh.contains(QRegularExpression("last frame \\d+ s ago")));
    // In the browser's zone, named, with UTC on hover.
    QVERIFY2(fresh.contains(QRegularExpression(
                 "<li data-alarm=\"reflected\" class=\"critical\">reflected<span class=\"since\">since "
                 "<time datetime=\"2027-01-15T07:58:30.000Z\" title=\"2027-01-15 07:58:30 UTC\">13:28:30 "
                 "GMT\\+5:30</time>")),
             qPrintable(fresh.mid(fresh.indexOf("id=\"alarms\""), 600)));
    QVERIFY(fresh.contains("<li data-alarm=\"temperature\" class=\"warning\">"));
    QVERIFY(fresh.contains("<body>") || fresh.contains("<body class=\"\">"));

    // The station answers twice, then stops: the next poll shows the page stale.
    StoppingRelay stopping(server.port(), 2);
    const QString dom = dumpDom(stopping.port(), 3500);
    QVERIFY(stopping.stopped());
    QVERIFY2(dom.contains("<body class=\"stale\">"), qPrintable(dom.left(3000)));
    QVERIFY(
        dom.contains(QRegularExpression("<p id=\"stale\" role=\"alert\">No answer from the station since "
                                        "<time datetime=\"2027-01-15T08:00:00.000Z\"[^>]*id=\"last-answer\">")));
    QVERIFY(dom.contains("connection lost"));
    // The last readings stay, dimmed by the page's style.
    QCOMPARE(valueOf(dom, "forward_w"), QString("512.3"));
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

// An active forecast is listed with its text (as text) and the time of its crossing, in the
// browser's zone like every time on the page, UTC on hover.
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
    QVERIFY2(dom.contains("rising 0.5 °C/min: alarm level 45 °C in about 8 min &lt;b&gt; (<time"), qPrintable(dom));
    QVERIFY2(dom.contains(QRegularExpression(
                 "<time datetime=\"2026-12-19T03:40:05[^\"]*\" title=\"2026-12-19 03:40:05 UTC\">[^<]+</time>\\)")),
             qPrintable(dom));
}

QTEST_GUILESS_MAIN(ExportPageTest)
#include "export_page_test.moc"
