// The SNMP subagent attached to the running station: [Snmp] is read once at start; when AgentX
// is set the agent follows the same snapshots as the exporters and sends the journal's alarms
// and telemetry changes as notifications. A master that is absent, refuses or goes away is
// said once (standard error, the journal's snmp.error, a tray notice), and its return once
// (snmp.resumed); the station runs on either way.
#pragma once

#include <QObject>
#include <memory>

#include "station/shell/station_subsystem.h"

namespace txw {

class ExportLink;
class JournalAttachment;
class SettingsStore;
class Station;

class SnmpLink : public QObject {
public:
    ~SnmpLink() override;

protected:
    using QObject::QObject;
};

// None without [Snmp] AgentX. `exporters` (when attached) shares its snapshots; otherwise the
// agent gets a feed of its own from the station and the journal.
std::unique_ptr<SnmpLink> attachSnmp(Station& station, SettingsStore& store, JournalAttachment& journal,
                                     ExportLink* exporters);

class ExportSubsystem;
class JournalSubsystem;

// The SNMP agent as a subsystem of the host, after the journal and the exporters whose snapshots
// it shares: it goes and comes with them on a reload.
class SnmpSubsystem : public StationSubsystem {
public:
    SnmpSubsystem(const SubsystemContext& context, JournalSubsystem& journal, ExportSubsystem& exporters)
        : StationSubsystem(context), journal_(journal), exporters_(exporters) {}
    QString name() const override;
    void start() override;
    void stop() override;
    OnReload onReload() const override { return OnReload::Restart; }

private:
    JournalSubsystem& journal_;
    ExportSubsystem& exporters_;
    std::unique_ptr<SnmpLink> link_;
};

}  // namespace txw
