// Between the SNMP agent (txsnmp) and the module that holds net-snmp's agent library
// (libtxsnmpagent.so, loaded on the agent's thread when [Snmp] is set, so that a station without
// SNMP never maps the library). The module runs the agent's whole life on that one thread: the
// library is not thread-safe and no other thread calls it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "station/snmp/snmp_tree.h"

namespace txw::snmp {

// What the module asks of the agent, from the agent's thread.
class AgentHost {
public:
    virtual ~AgentHost() = default;
    // The master's address as [Snmp] AgentX gives it; empty: the library's standard socket.
    virtual std::string masterAddress() const = 0;
    // Readable when there is something to do: notifications to send, or the agent is stopping.
    virtual int wakeFd() const = 0;
    virtual bool stopRequested() const = 0;
    // The tree to answer from, kept up to date with the station's latest snapshot.
    virtual std::shared_ptr<const Tree> tree() = 0;
    // The notifications waiting; the module sends them while the master is there.
    virtual std::vector<Notification> takeNotifications() = 0;
    // The master reached (up) or lost or unreachable (down, with why).
    virtual void masterChanged(bool up, const std::string& detail) = 0;
};

struct AgentModule {
    int version;
    // Runs the subagent until the host asks it to stop.
    void (*run)(AgentHost& host);
};

inline constexpr int kAgentModuleVersion = 1;
inline constexpr const char* kAgentModuleName = "txsnmpagent";
inline constexpr const char* kAgentModuleEntry = "txsnmp_agent_module";

}  // namespace txw::snmp
