// A resolver that answers from a table, for the lookup tests; it also records what was asked.
#pragma once

#include "station/net/host_resolver.h"

#include <map>
#include <string>
#include <vector>

namespace txw {

class FakeResolver : public HostResolver {
public:
    std::map<std::string, HostEntry> names;
    std::map<Ipv4Bytes, HostEntry> addresses;
    int failure = 1;  // h_errno for anything not in the tables: host not found
    std::vector<std::string> askedNames;
    std::vector<Ipv4Bytes> askedAddresses;

    std::optional<HostEntry> byName(const std::string& name, int& hErrno) override {
        askedNames.push_back(name);
        return answer(names, name, hErrno);
    }
    std::optional<HostEntry> byAddress(const Ipv4Bytes& address, int& hErrno) override {
        askedAddresses.push_back(address);
        return answer(addresses, address, hErrno);
    }

private:
    template <typename Table, typename Key>
    std::optional<HostEntry> answer(const Table& table, const Key& key, int& hErrno) const {
        const auto found = table.find(key);
        if (found != table.end()) return found->second;
        hErrno = failure;
        return std::nullopt;
    }
};

}  // namespace txw
