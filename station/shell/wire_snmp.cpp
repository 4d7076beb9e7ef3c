#include "station/shell/wire_snmp.h"

#include <QSysInfo>
#include <cstdio>

#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/export/export_feed.h"
#include "station/export/export_settings.h"
#include "station/journal/journal.h"
#include "station/shell/form1.h"
#include "station/shell/station_version.h"
#include "station/shell/wire_export.h"
#include "station/shell/wire_journal.h"
#include "station/snmp/snmp_agent.h"
#include "station/snmp/snmp_settings.h"

namespace txw {
namespace {

class SnmpLinkImpl : public SnmpLink {
public:
    std::unique_ptr<ExportFeed> ownFeed;
    std::shared_ptr<SnmpAgent> agent;  // the feeds' sinks hold it weakly
    bool troubled = false;
};

// How the agent's trouble and its end are said: once each way, on the standard error, in the
// journal and in the tray; a master reached at the start only in the print area.
void sayMasterState(Form1& window, Journal& journal, bool& troubled, bool up, const QString& message) {
    if (up) {
        if (!troubled) {
            window.printLine(QStringLiteral("SNMP: registered with the %1").arg(message));
            return;
        }
        troubled = false;
        const QString text = QStringLiteral("SNMP resumed: registered with the %1").arg(message);
        std::fprintf(stderr, "txwatch: %s\n", qPrintable(text));
        journal.record(QStringLiteral("snmp.resumed"), QStringLiteral("info"), QStringLiteral("snmp"), text);
        window.printLine(text);
        window.trayIcon().showMessage(QStringLiteral("txwatch"), text, QSystemTrayIcon::Information);
        return;
    }
    if (troubled) return;
    troubled = true;
    const QString text = QStringLiteral("SNMP: %1").arg(message);
    std::fprintf(stderr, "txwatch: %s\n", qPrintable(text));
    journal.record(QStringLiteral("snmp.error"), QStringLiteral("warning"), QStringLiteral("snmp"), text);
    window.printLine(text);
    window.trayIcon().showMessage(QStringLiteral("txwatch"), text, QSystemTrayIcon::Warning);
}

QString stationName(SettingsStore& store) {
    try {
        return readExportSettings(store).stationName;
    } catch (const StationError&) {
        return QSysInfo::machineHostName();  // the exporters say what is wrong with [Export]
    }
}

}  // namespace

SnmpLink::~SnmpLink() = default;

std::unique_ptr<SnmpLink> attachSnmp(Station& station, Form1& window, SettingsStore& store, JournalAttachment& journal,
                                     ExportLink* exporters) {
    std::optional<SnmpSettings> settings;
    try {
        settings = readSnmpSettings(store);
    } catch (const StationError& e) {
        const QString text =
            QStringLiteral("SNMP off: error %1: %2").arg(e.number()).arg(QString::fromStdString(e.description()));
        std::fprintf(stderr, "txwatch: %s\n", qPrintable(text));
        window.printLine(text);
        return nullptr;
    }
    if (!settings) return nullptr;

    auto link = std::make_unique<SnmpLinkImpl>();
    SnmpLinkImpl* self = link.get();
    ExportFeed* feed = exporters ? &exporters->feed() : nullptr;
    if (!feed) {
        self->ownFeed = std::make_unique<ExportFeed>(stationName(store));
        feed = self->ownFeed.get();
    }

    const QString version = QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
    self->agent = std::make_shared<SnmpAgent>(SnmpAgent::Options{settings->agentx, version});
    SnmpAgent* agent = self->agent.get();
    Journal& events = journal.journal();
    QObject::connect(agent, &SnmpAgent::masterChanged, self, [self, &window, &events](bool up, const QString& message) {
        sayMasterState(window, events, self->troubled, up, message);
    });
    agent->setSnapshot(feed->current());
    QString error;
    if (!agent->start(&error)) {
        window.printLine(error);
        return nullptr;
    }
    // A feed of its own follows the station and the journal only once the agent runs.
    if (self->ownFeed) {
        followStation(station, *feed, self);
        connectJournalToExport(journal, *feed);
    }
    const std::weak_ptr<SnmpAgent> weak = self->agent;
    feed->addSink([weak](const SnapshotPtr& snapshot) {
        if (const auto a = weak.lock()) a->setSnapshot(snapshot);
    });
    feed->addEventSink([weak](const JournalEvent& event) {
        if (const auto a = weak.lock()) a->onEvent(event);
    });
    return link;
}

}  // namespace txw
