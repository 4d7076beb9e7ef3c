// A Prometheus server on loopback scrapes three stations and answers for each of them: its
// forward power and up == 1.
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
    const QString stub = QCoreApplication::applicationDirPath() + "/export_stub";
    std::vector<std::unique_ptr<QProcess>> stations;
    std::vector<quint16> ports;
    for (int i = 1; i <= 3; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(stub, {"--station", QStringLiteral("site-%1").arg(i), "--forward", QString::number(i * 1000)});
        QVERIFY(p->waitForStarted(5000));
        QVERIFY(waitFor([&] { return p->canReadLine(); }, 10000));
        const QByteArray line = p->readLine().trimmed();
        QVERIFY2(line.startsWith("PORT "), line.constData());
        ports.push_back(static_cast<quint16>(line.mid(5).toUInt()));
        stations.push_back(std::move(p));
    }

    QTemporaryDir dir;
    const quint16 promPort = freeLoopbackPort();
    QByteArray config = "global:\n  scrape_interval: 1s\n  scrape_timeout: 900ms\nscrape_configs:\n"
                        "  - job_name: txwatch\n    static_configs:\n      - targets: [";
    for (size_t i = 0; i < ports.size(); ++i) config += (i ? ", '" : "'") + QByteArray("127.0.0.1:") + QByteArray::number(ports[i]) + "'";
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
    for (int i = 1; i <= 3; ++i) {
        const QString key = QStringLiteral("site-%1@127.0.0.1:%2").arg(i).arg(ports[static_cast<size_t>(i - 1)]);
        QCOMPARE(forward[key], QString::number(i * 100));
    }
    const auto up = query(net, promPort, "up{job=\"txwatch\"} == 1");
    QCOMPARE(up.size(), size_t(3));
    QCOMPARE(query(net, promPort, "txwatch_on_air == 1").size(), size_t(3));

    prometheus.terminate();
    QVERIFY(prometheus.waitForFinished(10000));
    for (auto& p : stations) {
        p->terminate();
        p->waitForFinished(5000);
    }
}

QTEST_GUILESS_MAIN(ExportPrometheusTest)
#include "export_prometheus_test.moc"
