// The operating system's host lookups behind the station's lookup routines: forward (name to
// entry) and reverse (IPv4 address to entry). The routines reach them through this interface so
// that a test can answer in their place; the system one blocks the main-window thread until the
// answer is there, as the station expects.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace txw {

using Ipv4Bytes = std::array<std::uint8_t, 4>;  // network order, first octet first

// A host entry as the socket library returns it.
struct HostEntry {
    std::string name;                  // official name; may carry NULs from a fixed-size buffer
    std::vector<std::string> aliases;  // likewise
    std::vector<Ipv4Bytes> addresses;  // in the library's order; the first is the one used
};

class HostResolver {
public:
    virtual ~HostResolver() = default;
    // No entry: `hErrno` receives the library's reason (1 host not found, 2 try again,
    // 3 no recovery, 4 no data).
    virtual std::optional<HostEntry> byName(const std::string& name, int& hErrno) = 0;
    virtual std::optional<HostEntry> byAddress(const Ipv4Bytes& address, int& hErrno) = 0;
};

// The system's lookups over glibc gethostbyname_r / gethostbyaddr_r, Internet family only.
std::unique_ptr<HostResolver> makeSystemResolver();

// The resolver the lookup routines use: the system one unless a ScopedHostResolver is active.
HostResolver& currentHostResolver();

// Puts `resolver` in place of the current one for the lifetime of this object.
class ScopedHostResolver {
public:
    explicit ScopedHostResolver(HostResolver& resolver);
    ~ScopedHostResolver();
    ScopedHostResolver(const ScopedHostResolver&) = delete;
    ScopedHostResolver& operator=(const ScopedHostResolver&) = delete;

private:
    HostResolver* previous_;
};

}  // namespace txw
