/*
 * Joins an SNMP agent to the running station when the settings ask for one, and drops it when the
 * subsystem stops. Data reaches the agent through two sinks on a feed, one for snapshots and one
 * for events; the feed is the exporters' when they are attached, otherwise one made here. What the
 * agent says of its master comes back as a signal and goes into the station's health as "snmp".
 * The order in attachSnmp matters: the signal is connected and the first snapshot stored before
 * the thread starts, and the sinks are added after it.
 */
#include "station/shell/wire_snmp.h"

#include <QSysInfo>
#include <cstdio>

#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/subsystem_health.h"
#include "station/export/export_feed.h"
#include "station/export/export_settings.h"
#include "station/journal/journal.h"
#include "station/live/station.h"
#include "station/core/station_version.h"
#include "station/shell/wire_export.h"
#include "station/shell/wire_journal.h"
#include "station/snmp/snmp_agent.h"
#include "station/snmp/snmp_settings.h"

namespace txw {
namespace {

class SnmpLinkImpl : public SnmpLink {
public:
    // Members are destroyed in reverse order, so the link lets go of the agent before its own feed
    // is destroyed.
    std::unique_ptr<ExportFeed> ownFeed;
    std::shared_ptr<SnmpAgent> agent;  // the feeds' sinks hold it weakly
};

// The agent's trouble and its end are the station's subsystem health: said once each way on the
// standard error, in the journal (snmp.error, snmp.resumed) and as a notice.
void sayMasterState(SubsystemHealth& health, const QString& setting, bool up, const QString& message) {
    if (up)
        health.resumed(QStringLiteral("snmp"), QStringLiteral("SNMP resumed: registered with the %1").arg(message));
    else
        health.failed(QStringLiteral("snmp"), message, setting);
}

// A bad [Export] group must not keep SNMP from starting, so the host name stands in for the
// station's name.
QString stationName(SettingsStore& store) {
    try {
        return readExportSettings(store).stationName;
    } catch (const StationError&) {
        return QSysInfo::machineHostName();  // the exporters say what is wrong with [Export]
    }
}

}  // namespace

SnmpLink::~SnmpLink() = default;

std::unique_ptr<SnmpLink> attachSnmp(Station& station, SettingsStore& store, JournalAttachment& journal,
                                     ExportLink* exporters) {
    SubsystemHealth& health = station.health();
    std::optional<SnmpSettings> settings;
    try {
        settings = readSnmpSettings(store);
    } catch (const StationError& e) {
        health.failed(QStringLiteral("snmp"), QStringLiteral("SNMP off: error %1: %2")
                                                   .arg(e.number())
                                                   .arg(QString::fromStdString(e.description())));
        return nullptr;
    }
    // No AgentX setting is a choice, not a failure: nothing is reported to the health.
    if (!settings) return nullptr;

    auto link = std::make_unique<SnmpLinkImpl>();
    SnmpLinkImpl* self = link.get();
    ExportFeed* feed = exporters ? &exporters->feed() : nullptr;
    if (!feed) {
        self->ownFeed = std::make_unique<ExportFeed>(stationName(store));
        feed = self->ownFeed.get();
    }

    self->agent = std::make_shared<SnmpAgent>(SnmpAgent::Options{settings->agentx, versionText()});
    SnmpAgent* agent = self->agent.get();
    // The text as stored, not the parsed address, so that the operator finds the same words in the
    // settings.
    const QString setting = QStringLiteral("[Snmp] AgentX=%1").arg(store.read(QStringLiteral("Snmp"), QStringLiteral("AgentX"), QString()));
    // With the link as receiver the handler runs on the link's thread, not the agent's, and the
    // connection ends with the link.
    QObject::connect(agent, &SnmpAgent::masterChanged, self, [&health, setting](bool up, const QString& message) {
        sayMasterState(health, setting, up, message);
    });
    agent->setSnapshot(feed->current());
    QString error;
    if (!agent->start(&error)) {
        health.failed(QStringLiteral("snmp"), error, setting);
        return nullptr;
    }
    // A feed of its own follows the station and the journal only once the agent runs.
    if (self->ownFeed) {
        followStation(station, *feed, self);
        connectJournalToExport(journal, *feed);
    }
    // The exporters' feed can outlive this link. A sink left behind in it then finds no agent and
    // does nothing; a shared pointer there would keep the agent's thread running after stop.
    const std::weak_ptr<SnmpAgent> weak = self->agent;
    feed->addSink([weak](const SnapshotPtr& snapshot) {
        if (const auto a = weak.lock()) a->setSnapshot(snapshot);
    });
    feed->addEventSink([weak](const JournalEvent& event) {
        if (const auto a = weak.lock()) a->onEvent(event);
    });
    return link;
}

QString SnmpSubsystem::name() const { return QStringLiteral("snmp"); }

void SnmpSubsystem::start() {
    if (JournalAttachment* journal = journal_.attachment())
        link_ = attachSnmp(context_.station, context_.store, *journal, exporters_.link());
}

void SnmpSubsystem::stop() { link_.reset(); }

}  // namespace txw
