// The system's host lookups over glibc's reentrant resolver calls, and the resolver in use.
#include "station/net/host_resolver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <vector>

namespace txw {
namespace {

HostEntry entryOf(const hostent& host) {
    HostEntry entry;
    entry.name = host.h_name ? host.h_name : "";
    for (char** alias = host.h_aliases; alias && *alias; ++alias) entry.aliases.emplace_back(*alias);
    if (host.h_addrtype == AF_INET && host.h_length == 4) {
        for (char** address = host.h_addr_list; address && *address; ++address) {
            Ipv4Bytes bytes{};
            std::memcpy(bytes.data(), *address, bytes.size());
            entry.addresses.push_back(bytes);
        }
    }
    return entry;
}

// Runs one of the *_r calls with a buffer that grows until the answer fits.
template <typename Call>
std::optional<HostEntry> lookUp(Call call, int& hErrno) {
    std::vector<char> buffer(1024);
    for (;;) {
        hostent host{};
        hostent* result = nullptr;
        hErrno = 0;
        const int rc = call(&host, buffer.data(), buffer.size(), &result, &hErrno);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == 0 && result) return entryOf(*result);
        // A failure of the resolver itself (NETDB_INTERNAL, or no reason given) counts as a
        // non-recoverable one, so that the station's error numbers stay within 11001..11004.
        if (hErrno < HOST_NOT_FOUND || hErrno > NO_DATA) hErrno = NO_RECOVERY;
        return std::nullopt;
    }
}

class SystemResolver final : public HostResolver {
public:
    std::optional<HostEntry> byName(const std::string& name, int& hErrno) override {
        return lookUp([&](hostent* host, char* buf, std::size_t len, hostent** result,
                          int* err) { return ::gethostbyname_r(name.c_str(), host, buf, len, result, err); },
                      hErrno);
    }

    std::optional<HostEntry> byAddress(const Ipv4Bytes& address, int& hErrno) override {
        return lookUp(
            [&](hostent* host, char* buf, std::size_t len, hostent** result, int* err) {
                return ::gethostbyaddr_r(address.data(), address.size(), AF_INET, host, buf, len, result, err);
            },
            hErrno);
    }
};

HostResolver*& activeOverride() {
    static HostResolver* resolver = nullptr;
    return resolver;
}

}  // namespace

std::unique_ptr<HostResolver> makeSystemResolver() { return std::make_unique<SystemResolver>(); }

HostResolver& currentHostResolver() {
    static const std::unique_ptr<HostResolver> system = makeSystemResolver();
    return activeOverride() ? *activeOverride() : *system;
}

ScopedHostResolver::ScopedHostResolver(HostResolver& resolver) : previous_(activeOverride()) {
    activeOverride() = &resolver;
}

ScopedHostResolver::~ScopedHostResolver() { activeOverride() = previous_; }

}  // namespace txw
