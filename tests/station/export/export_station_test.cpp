// The real program with [Export] set, fed by the simulated transmitter on a serial line: its
// endpoint shows the simulator's readings, its broker status follows them, and when the
// program is killed the broker tells everyone it is offline.
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "export_support.h"
#include "station_process.h"
#include "tests/support/txsim_process.h"

using namespace txwtest;

class ExportStationTest : public QObject {
    Q_OBJECT
private slots:
    void programExportsTheSimulatorsReadings();
};

void ExportStationTest::programExportsTheSimulatorsReadings() {
    QTemporaryDir dir;
    const QString line = dir.filePath("ttyUSB0");
    TxSimProcess sim({"serial", "--link", line, "--rate", "5", "--freq", "99.10", "--address", "77"}, "^ready ");
    QVERIFY(sim.started());
    Broker broker;
    QVERIFY(broker.start());
    Subscriber sub(broker.port());
    QVERIFY(sub.waitConnected(5000));

    const quint16 port = freeLoopbackPort();
    StationProcess station(dir.path());
    station.store().write("Setting", "CommON", "1");
    station.store().write("Setting", "Comm Port", "1");
    station.store().write("Ports", "1", line);
    station.store().write("Export", "Listen", QStringLiteral("127.0.0.1:%1").arg(port));
    station.store().write("Export", "MqttUrl", QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()));
    station.store().write("Export", "StationName", "e2e site");
    QVERIFY(station.start());

    const QByteArray frequency = "txwatch_frequency_hertz{station=\"e2e site\",transmitter=\"00077\"} 99100000\n";
    HttpReply metrics;
    QVERIFY(waitFor(
        [&] {
            metrics = httpGet(port, "/metrics");
            return metrics.body.contains(frequency);
        },
        30000));
    QVERIFY(QRegularExpression("txwatch_frames_decoded_total\\{[^}]*\\} [1-9]")
                .match(QString::fromUtf8(metrics.body))
                .hasMatch());

    const QString status = "txwatch/e2e_site/status";
    // The first document may come before the first frame (the alarm states at start, readings
    // absent); wait for one with the readings.
    QVERIFY(waitFor(
        [&] {
            return !sub.on(status).empty() &&
                   QJsonDocument::fromJson(sub.on(status).back().payload).object()["frequency_mhz"].isDouble();
        },
        15000));
    const QJsonObject doc = QJsonDocument::fromJson(sub.on(status).back().payload).object();
    QCOMPARE(doc["frequency_mhz"].toDouble(), 99.10);
    QVERIFY(doc["telemetry_up"].toBool());
    QCOMPARE(sub.on("txwatch/e2e_site/online").back().payload, QByteArray("online"));

    ::kill(station.pid(), SIGKILL);
    QVERIFY(waitFor([&] { return sub.on("txwatch/e2e_site/online").back().payload == "offline"; }, 15000));
}

QTEST_GUILESS_MAIN(ExportStationTest)
#include "export_station_test.moc"
