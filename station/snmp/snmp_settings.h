// The [Snmp] group of the settings: whether the station registers its part of the SNMP tree with
// the system's snmpd over AgentX, and where that master listens. A plain parse over the stored
// text; a bad value raises StationError(kErrSnmpSetting) naming the key.
#pragma once

#include <QString>
#include <optional>

namespace txw {

class SettingsStore;

inline constexpr int kErrSnmpSetting = 9720;
inline const QString kSnmpSection = QStringLiteral("Snmp");

struct SnmpSettings {
    // The master's address as the agent library takes it: empty for its standard socket,
    // "tcp:127.0.0.1:705" or an absolute socket path.
    QString agentx;
    bool operator==(const SnmpSettings&) const = default;
};

// "AgentX=" absent or empty: none (no agent). "default": the master's standard socket;
// "tcp:HOST:PORT" (or "tcp6:[HOST]:PORT") with a loopback HOST (AgentX carries no authentication, so a master elsewhere
// is refused); "unix:/path" or "/path": a socket path.
std::optional<SnmpSettings> parseSnmpAgentX(const QString& text);
// The same, read from the settings store.
std::optional<SnmpSettings> readSnmpSettings(const SettingsStore& store);

}  // namespace txw
