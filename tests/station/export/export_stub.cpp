// A station stand-in for the exporters' engine tests: it feeds steady readings (and one event)
// to the endpoint and the MQTT publisher, as the station would. Prints "PORT <n>" once the
// endpoint listens.
//   export_stub --station NAME [--forward TENTHS] [--mqtt URL] [--no-http]
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "station/export/export_feed.h"
#include "station/export/export_mqtt.h"
#include "station/export/export_server.h"

using namespace txw;

// Options are read first, then the sinks are attached to the feed, and only then do the timer and
// the start event put data into it, so neither sink misses anything. A sink that fails to start
// ends the program with 1 before the PORT line is printed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString station = "stub", mqttUrl;
    // In tenths: the default 1000 means 100.0. Text that is not a number becomes 0 through
    // toInt().
    int forward = 1000;
    bool http = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // The bound check makes an option without its value fall through every branch, so it is
        // ignored like an unknown one.
        if (args[i] == "--station" && i + 1 < args.size())
            station = args[++i];
        else if (args[i] == "--forward" && i + 1 < args.size())
            forward = args[++i].toInt();
        else if (args[i] == "--mqtt" && i + 1 < args.size())
            mqttUrl = args[++i];
        else if (args[i] == "--no-http")
            http = false;
    }
    ExportFeed feed(station);
    ExportServer server;
    // Declared outside the block below because the sinks capture it by reference and use it while
    // the event loop runs.
    std::unique_ptr<MqttPublisher> mqtt;
    if (http) {
        HttpOptions o;
        // Port 0 lets the system pick a free one, which the PORT line reports.
        o.listen = {"127.0.0.1", 0};
        o.build = {"test", qVersion()};
        QString error;
        if (!server.start(o, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        feed.addSink([&](const SnapshotPtr& s) { server.setSnapshot(s); });
    }
    if (!mqttUrl.isEmpty()) {
        MqttOptions o;
        o.address = *parseMqttUrl(mqttUrl);
        o.station = station;
        mqtt = std::make_unique<MqttPublisher>(o);
        QString error;
        if (!mqtt->start(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        QObject::connect(mqtt.get(), &MqttPublisher::connectionChanged,
                         [](bool, const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
        feed.addSink([&](const SnapshotPtr& s) { mqtt->onSnapshot(s); });
        feed.addEventSink([&](const JournalEvent& e) { mqtt->onEvent(e); });
    }
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        TxStatus status;
        status.onAir = true;
        status.frequencyLocked = true;
        status.raw = {true, 7, 9870, forward, 12, 355, 480, 100, 80, 300, 300};
        feed.onStatus(status, UpdateSource::Serial, QDateTime::currentDateTimeUtc());
    });
    // The first tick needs the event loop, so the start event below reaches the feed before any
    // reading.
    tick.start(200);
    JournalEvent started;
    started.time = QDateTime::currentDateTimeUtc();
    started.kind = "station.started";
    started.severity = "info";
    started.text = "Station started";
    feed.onEvent(started);
    std::printf("PORT %u\n", static_cast<unsigned>(server.port()));
    // Into a pipe, stdout is buffered and exec() does not return, so without the flush a waiting
    // parent would not see the port.
    std::fflush(stdout);
    return app.exec();
}
