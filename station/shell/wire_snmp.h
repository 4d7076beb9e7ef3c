// The SNMP subagent attached to the running station: [Snmp] is read once at start; when AgentX
// is set the agent follows the same snapshots as the exporters and sends the journal's alarms
// and telemetry changes as notifications. A master that is absent, refuses or goes away is
// said once (standard error, the journal's snmp.error, a tray notice), and its return once
// (snmp.resumed); the station runs on either way.
#pragma once

#include <QObject>
#include <memory>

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

}  // namespace txw
