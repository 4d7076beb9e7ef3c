// A Prometheus server on loopback scrapes three stations (the real program, each on its own
// profile and fed by its own simulated transmitter) and answers for each of them: its forward
// power and up == 1.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <map>
#include <memory>

#include "export_support.h"
#include "station_process.h"
#include "tests/support/txsim_process.h"

using namespace txwtest;

namespace {

// GET on loopback, waiting at most `ms`; an empty array on any failure.
QByteArray fetch(QNetworkAccessManager& net, const QUrl& url, int ms = 3000) {
    QNetworkRequest request(url);
    request.setTransferTimeout(ms);
    std::unique_ptr<QNetworkReply> reply(net.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

// The instant vector of a query: "station@instance" -> value.
std::map<QString, QString> query(QNetworkAccessManager& net, quint16 port, const QString& promql) {
    QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(port));
    QUrlQuery q;
    q.addQueryItem("query", promql);
    url.setQuery(q);
    std::map<QString, QString> out;
    const QJsonArray result = QJsonDocument::fromJson(fetch(net, url))["data"]["result"].toArray();
    for (const QJsonValue& r : result)
        out[r["metric"]["station"].toString() + '@' + r["metric"]["instance"].toString()] = r["value"][1].toString();
    return out;
}

}  // namespace

class ExportPrometheusTest : public QObject {
    Q_OBJECT
private slots:
    void scrapesThreeStations();
};

void ExportPrometheusTest::scrapesThreeStations() {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<TxSimProcess>> sims;
    std::vector<std::unique_ptr<StationProcess>> stations;
    std::vector<quint16> ports;
    for (int i = 1; i <= 3; ++i) {
        const QString profile = dir.filePath(QStringLiteral("station-%1").arg(i));
        QDir().mkpath(profile);
        const QString line = profile + "/ttyUSB0";
        auto sim = std::make_unique<TxSimProcess>(
            QStringList{"serial", "--link", line, "--rate", "5", "--forward", QString::number(i * 100), "--seed", "1"},
            "^ready ");
        QVERIFY(sim->started());
        auto station = std::make_unique<StationProcess>(profile);
        const quint16 port = freeLoopbackPort();
        station->store().write("Setting", "CommON", "1");
        station->store().write("Setting", "Comm Port", "1");
        station->store().write("Ports", "1", line);
        station->store().write("Export", "Listen", QStringLiteral("127.0.0.1:%1").arg(port));
        station->store().write("Export", "StationName", QStringLiteral("site-%1").arg(i));
        QVERIFY(station->start());
        ports.push_back(port);
        sims.push_back(std::move(sim));
        stations.push_back(std::move(station));
    }

    const quint16 promPort = freeLoopbackPort();
    QByteArray config =
        "global:\n  scrape_interval: 1s\n  scrape_timeout: 900ms\nscrape_configs:\n"
        "  - job_name: txwatch\n    static_configs:\n      - targets: [";
    for (size_t i = 0; i < ports.size(); ++i)
        config += (i ? ", '" : "'") + QByteArray("127.0.0.1:") + QByteArray::number(ports[i]) + "'";
    config += "]\n";
    QFile f(dir.filePath("prometheus.yml"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(config);
    f.close();

    QProcess prometheus;
    prometheus.setProcessChannelMode(QProcess::MergedChannels);
    prometheus.start("/usr/bin/prometheus",
                     {"--config.file=" + f.fileName(), "--storage.tsdb.path=" + dir.filePath("data"),
                      QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(promPort), "--log.level=warn"});
    QVERIFY2(prometheus.waitForStarted(5000), "prometheus is missing (scripts/bootstrap installs it)");

    QNetworkAccessManager net;
    const QUrl ready(QStringLiteral("http://127.0.0.1:%1/-/ready").arg(promPort));
    QVERIFY2(waitFor([&] { return !fetch(net, ready, 500).isEmpty(); }, 30000), prometheus.readAll().constData());

    std::map<QString, QString> forward;
    QVERIFY(waitFor(
        [&] {
            forward = query(net, promPort, "txwatch_forward_power_watts");
            return forward.size() == 3;
        },
        30000));
    // The simulators' forward power stays near its target.
    for (int i = 1; i <= 3; ++i) {
        const QString key = QStringLiteral("site-%1@127.0.0.1:%2").arg(i).arg(ports[static_cast<size_t>(i - 1)]);
        const double watts = forward[key].toDouble();
        QVERIFY2(watts > i * 80 && watts < i * 120, qPrintable(key + " " + forward[key]));
    }
    const auto up = query(net, promPort, "up{job=\"txwatch\"} == 1");
    QCOMPARE(up.size(), size_t(3));
    QCOMPARE(query(net, promPort, "txwatch_on_air == 1").size(), size_t(3));

    prometheus.terminate();
    QVERIFY(prometheus.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(ExportPrometheusTest)
#include "export_prometheus_test.moc"
