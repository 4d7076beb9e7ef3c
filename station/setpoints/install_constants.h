// The installation constants carried in every status request: an IPv4 address from a private
// network range and a 16-bit number. They live in the settings store, group "Install", keys
// "ReportAddress" (dotted decimal) and "ReportPort" (0 to 65535); the station has no dialog
// for them.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>

namespace txw {

class SettingsStore;

struct InstallConstants {
    std::array<std::uint8_t, 4> address{192, 168, 1, 100};  // first octet first
    std::uint16_t port = 5000;
    bool operator==(const InstallConstants&) const = default;
};

inline constexpr const char* kReportAddressDefault = "192.168.1.100";
inline constexpr const char* kReportPortDefault = "5000";

// Reads both keys. A stored value that does not qualify (not dotted decimal, outside 10/8,
// 172.16/12 and 192.168/16, not a whole number 0..65535) is not used: one line naming the key
// goes to `warnings` and the default takes its place. A missing key quietly gives the default.
InstallConstants readInstallConstants(const SettingsStore& store, std::ostream& warnings);

}  // namespace txw
