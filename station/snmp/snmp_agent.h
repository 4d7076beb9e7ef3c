// The station's SNMP subagent: a thread of its own that registers the station's part of the
// tree with the system's snmpd over AgentX and answers from the latest snapshot, and sends the
// journal's alarms and telemetry changes as notifications through the master. The main thread
// only stores a pointer or queues a notification; it never waits on the agent or the master.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "station/snmp/snmp_tree.h"

namespace txw {

class SnmpAgent : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString agentx;   // as SnmpSettings::agentx
        QString version;  // the station's version, shown as txwatchVersion
    };
    // Notifications kept while the master is away; the oldest go first beyond this.
    static constexpr std::size_t kQueueLimit = 256;

    explicit SnmpAgent(Options options, QObject* parent = nullptr);
    ~SnmpAgent() override;  // stops the thread and waits for it (at most a second or so)

    // Starts the thread; it loads the agent library and tries the master. False (with why)
    // only when the thread cannot be made; the master's state comes by masterChanged.
    bool start(QString* error);

    // Any thread: the state the agent answers from from now on.
    void setSnapshot(std::shared_ptr<const ExportSnapshot> snapshot);
    // A journal event: alarms raised and cleared, telemetry lost and restored go out as
    // notifications; the others are ignored.
    void onEvent(const JournalEvent& event);

signals:
    // From the agent's thread (queued to the receiver's): the master reached, lost or not
    // reachable, with a text for the operator. Said on a change only, and once at the start.
    void masterChanged(bool up, const QString& message);

private:
    class Host;
    void wake();

    Options options_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int wakeFd_ = -1;
    std::mutex mutex_;  // guards snapshot_, queue_
    std::shared_ptr<const ExportSnapshot> snapshot_;
    std::deque<snmp::Notification> queue_;
};

}  // namespace txw
