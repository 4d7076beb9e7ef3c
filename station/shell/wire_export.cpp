/*
 * Builds the exporters that the [Export] settings ask for and feeds them from the running station.
 * Status updates, link changes and counters go into one ExportFeed, which passes snapshots through
 * sinks to the HTTP endpoint and the MQTT publisher, and events to the publisher. An exporter
 * joins the feed only after its start has succeeded, and the station's signals are connected last.
 * A failure goes to the station's health under "export" or "mqtt", and the endpoint failing does
 * not keep the publisher from starting.
 */
#include "station/shell/wire_export.h"

#include <QDesktopServices>
#include <QUrl>

#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/station_name.h"
#include "station/core/subsystem_health.h"
#include "station/export/export_feed.h"
#include "station/export/export_mqtt.h"
#include "station/export/export_server.h"
#include "station/export/export_settings.h"
#include "station/live/station.h"
#include "station/shell/station_ui.h"
#include "station/core/station_version.h"

namespace txw {
namespace {

class ExportLinkImpl : public ExportLink {
public:
    explicit ExportLinkImpl(QString station) : feed_(std::move(station)) {}
    ExportFeed& feed() override { return feed_; }
    QString pageUrl() const override { return page; }

    // Members end in reverse order, so the publisher and the server are gone before the feed,
    // whose sinks hold plain pointers to them. Nothing may hand the feed a snapshot or an event in
    // between.
    ExportFeed feed_;
    std::unique_ptr<ExportServer> server;
    std::unique_ptr<MqttPublisher> mqtt;
    QString page;
};

BuildInfo buildInfo() {
    return {versionText(), QString::fromLatin1(qVersion())};
}

}  // namespace

ExportLink::~ExportLink() = default;

// Returns null when the settings cannot be read or ask for neither exporter. One that is asked for
// but fails to start still leaves a link, with a working feed and perhaps an empty page address,
// so a link alone does not prove that something runs.
std::unique_ptr<ExportLink> attachExport(Station& station, StationUi& ui, SettingsStore& store) {
    SubsystemHealth& health = station.health();
    ExportSettings settings;
    try {
        settings = readExportSettings(store);
    } catch (const StationError& e) {
        // The description names the key and its value ("[Export] Listen: \"9731\" is not host:port").
        health.failed(
            QStringLiteral("export"),
            QStringLiteral("Export off: error %1: %2").arg(e.number()).arg(QString::fromStdString(e.description())));
        return nullptr;
    }
    if (!settings.listen && !settings.mqtt) return nullptr;
    // The one name of the station ([Station] Name, else the older keys, else the host name).
    settings.stationName = stationName(store);

    auto link = std::make_unique<ExportLinkImpl>(settings.stationName);
    ExportLinkImpl* self = link.get();

    if (settings.listen) {
        auto server = std::make_unique<ExportServer>();
        QString error;
        if (server->start(httpOptionsOf(settings, buildInfo()), &error)) {
            // The sink keeps this plain pointer. It stays valid when the unique_ptr is moved into
            // the link below, since the move changes the owner and not the object.
            ExportServer* s = server.get();
            self->feed_.addSink([s](const SnapshotPtr& snapshot) { s->setSnapshot(snapshot); });
            const QString host = settings.listen->host == u"0.0.0.0" || settings.listen->host == u"::"
                                     ? QStringLiteral("127.0.0.1")
                                     : settings.listen->host;
            const QUrl page(
                QStringLiteral("%1://%2/")
                    .arg(settings.tlsCertFile.isEmpty() ? "http" : "https", displayAddress(host, server->port())));
            ui.addItem(QObject::tr("Status Pa&ge"), self, [page] { QDesktopServices::openUrl(page); });
            self->server = std::move(server);
            self->page = page.toString();
        } else {
            health.failed(
                QStringLiteral("export"), error,
                QStringLiteral("[Export] Listen=%1").arg(displayAddress(settings.listen->host, settings.listen->port)));
        }
    }

    if (settings.mqtt) {
        const QString url =
            QStringLiteral("[Export] MqttUrl=%1://%2")
                .arg(settings.mqtt->tls ? "mqtts" : "mqtt", displayAddress(settings.mqtt->host, settings.mqtt->port));
        const QString user = QStringLiteral("[Export] MqttUser=%1").arg(settings.mqttUser);
        MqttOptions o;
        o.address = *settings.mqtt;
        o.user = settings.mqttUser;
        o.caFile = settings.mqttCaFile;
        o.station = settings.stationName;
        o.publishSeconds = settings.publishSeconds;
        QString error;
        bool ready = true;
        // A password file that cannot be read leaves ready false, so start is skipped below and
        // the health is given the error of the file.
        if (!settings.mqttPasswordFile.isEmpty())
            ready = readSecretFile("MqttPasswordFile", settings.mqttPasswordFile, &o.password, &error);
        auto mqtt = std::make_unique<MqttPublisher>(std::move(o));
        if (ready && mqtt->start(&error)) {
            MqttPublisher* m = mqtt.get();
            // The broker away or refusing the login is a lasting failure until the publisher is
            // connected again (it keeps retrying on its own).
            QObject::connect(m, &MqttPublisher::connectionChanged, &health,
                             [&health, url, user](bool connected, const QString& message) {
                                 // The setting named with a failure is picked by a word in the
                                 // message: "refused" points at MqttUser, anything else at
                                 // MqttUrl. Changing the publisher's wording changes what the
                                 // operator is told to look at.
                                 if (connected)
                                     health.resumed(QStringLiteral("mqtt"), message);
                                 else
                                     health.failed(QStringLiteral("mqtt"), message,
                                                   message.contains(QLatin1String("refused")) ? user : url);
                             });
            self->feed_.addSink([m](const SnapshotPtr& snapshot) { m->onSnapshot(snapshot); });
            self->feed_.addEventSink([m](const JournalEvent& event) { m->onEvent(event); });
            self->mqtt = std::move(mqtt);
        } else {
            health.failed(QStringLiteral("mqtt"), error, url);
        }
    }

    followStation(station, self->feed_, self);
    return link;
}

// The handlers hold feed and station by reference, so both must live as long as context can still
// receive signals. attachExport passes the link as context, and the link owns the feed.
void followStation(Station& station, ExportFeed& feed, QObject* context) {
    QObject::connect(&station, &Station::statusUpdated, context,
                     [&feed, &station](const TxStatus& status, UpdateSource source) {
                         // The counters go in first, so they are current when the feed takes the
                         // status.
                         feed.setCounters(station.framesDecoded(), station.linesDropped());
                         feed.onStatus(status, source, QDateTime::currentDateTimeUtc());
                     });
    QObject::connect(&station, &Station::linkChanged, context,
                     [&feed](bool alive) { feed.onLinkChanged(alive, QDateTime::currentDateTimeUtc()); });
}

QString ExportSubsystem::name() const { return QStringLiteral("export"); }

void ExportSubsystem::start() { link_ = attachExport(context_.station, context_.ui, context_.store); }

void ExportSubsystem::stop() { link_.reset(); }

}  // namespace txw
