#include "station/shell/wire_export.h"

#include <QDesktopServices>
#include <QUrl>

#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/export/export_feed.h"
#include "station/export/export_mqtt.h"
#include "station/export/export_server.h"
#include "station/export/export_settings.h"
#include "station/live/station.h"
#include "station/shell/station_ui.h"
#include "station/shell/station_version.h"

namespace txw {
namespace {

class ExportLinkImpl : public ExportLink {
public:
    explicit ExportLinkImpl(QString station) : feed_(std::move(station)) {}
    ExportFeed& feed() override { return feed_; }
    QString pageUrl() const override { return page; }

    ExportFeed feed_;
    std::unique_ptr<ExportServer> server;
    std::unique_ptr<MqttPublisher> mqtt;
    QString page;
};

BuildInfo buildInfo() {
    return {QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision),
            QString::fromLatin1(qVersion())};
}

}  // namespace

ExportLink::~ExportLink() = default;

std::unique_ptr<ExportLink> attachExport(Station& station, StationUi& ui, SettingsStore& store) {
    ExportSettings settings;
    try {
        settings = readExportSettings(store);
    } catch (const StationError& e) {
        ui.printLine(
            QStringLiteral("Export off: error %1: %2").arg(e.number()).arg(QString::fromStdString(e.description())));
        return nullptr;
    }
    if (!settings.listen && !settings.mqtt) return nullptr;

    auto link = std::make_unique<ExportLinkImpl>(settings.stationName);
    ExportLinkImpl* self = link.get();

    if (settings.listen) {
        auto server = std::make_unique<ExportServer>();
        QString error;
        if (server->start(httpOptionsOf(settings, buildInfo()), &error)) {
            ExportServer* s = server.get();
            self->feed_.addSink([s](const SnapshotPtr& snapshot) { s->setSnapshot(snapshot); });
            const QString host = settings.listen->host == u"0.0.0.0" || settings.listen->host == u"::"
                                     ? QStringLiteral("127.0.0.1")
                                     : settings.listen->host;
            const QUrl page(
                QStringLiteral("%1://%2/")
                    .arg(settings.tlsCertFile.isEmpty() ? "http" : "https", displayAddress(host, server->port())));
            ui.addItem(QObject::tr("Status &Page"), self, [page] { QDesktopServices::openUrl(page); });
            self->server = std::move(server);
            self->page = page.toString();
        } else {
            ui.printLine(error);
        }
    }

    if (settings.mqtt) {
        MqttOptions o;
        o.address = *settings.mqtt;
        o.user = settings.mqttUser;
        o.caFile = settings.mqttCaFile;
        o.station = settings.stationName;
        o.publishSeconds = settings.publishSeconds;
        QString error;
        bool ready = true;
        if (!settings.mqttPasswordFile.isEmpty())
            ready = readSecretFile("MqttPasswordFile", settings.mqttPasswordFile, &o.password, &error);
        auto mqtt = std::make_unique<MqttPublisher>(std::move(o));
        if (ready && mqtt->start(&error)) {
            MqttPublisher* m = mqtt.get();
            QObject::connect(m, &MqttPublisher::connectionChanged, ui.context(),
                             [&ui](bool, const QString& message) { ui.printLine(message); });
            self->feed_.addSink([m](const SnapshotPtr& snapshot) { m->onSnapshot(snapshot); });
            self->feed_.addEventSink([m](const JournalEvent& event) { m->onEvent(event); });
            self->mqtt = std::move(mqtt);
        } else {
            ui.printLine(error);
        }
    }

    QObject::connect(&station, &Station::statusUpdated, self,
                     [self, &station](const StatusView& view, const TxStatus& status) {
                         self->feed_.setCounters(station.framesDecoded(), station.linesDropped());
                         self->feed_.onStatus(view, status, QDateTime::currentDateTimeUtc());
                     });
    QObject::connect(&station, &Station::linkChanged, self,
                     [self](bool alive) { self->feed_.onLinkChanged(alive, QDateTime::currentDateTimeUtc()); });
    return link;
}

}  // namespace txw
