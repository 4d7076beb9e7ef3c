// The host record filled from whatever a name server's answer carries: names and aliases with
// NULs and control bytes, any number of addresses, or a failure with any of the library's
// reasons. The record must keep its shape: a name without NULs, the first address in dotted
// form that converts back to the same bytes, further addresses and aliases as CR LF lines or
// "None", and the four-line failure text in place of the name after a failed reverse lookup.
#include "station/net/host_lookup.h"
#include "station/net/host_resolver.h"
#include "station/core/call_chain.h"
#include "tests/fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using txw::HostEntry;
using txw::Ipv4Bytes;

// Answers every lookup with the entry (or the failure) the input describes.
class FuzzedResolver : public txw::HostResolver {
public:
    FuzzedResolver(std::optional<HostEntry> entry, int hErrno) : entry_(std::move(entry)), hErrno_(hErrno) {}
    std::optional<HostEntry> byName(const std::string&, int& hErrno) override { return answer(hErrno); }
    std::optional<HostEntry> byAddress(const Ipv4Bytes&, int& hErrno) override { return answer(hErrno); }

private:
    std::optional<HostEntry> answer(int& hErrno) {
        if (!entry_) hErrno = hErrno_;
        return entry_;
    }
    std::optional<HostEntry> entry_;
    int hErrno_;
};

HostEntry entryOf(FuzzedDataProvider& in) {
    HostEntry entry;
    entry.name = in.ConsumeRandomLengthString(300);
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) entry.aliases.push_back(in.ConsumeRandomLengthString(80));
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
        Ipv4Bytes address{};
        for (auto& octet : address) octet = in.ConsumeIntegral<std::uint8_t>();
        entry.addresses.push_back(address);
    }
    return entry;
}

// Each line of `list` ends in CR LF; gives the lines.
std::vector<std::string> crLfLines(const std::string& list) {
    std::vector<std::string> lines;
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        FUZZ_CHECK(end != std::string_view::npos);
        lines.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
    return lines;
}

void checkRecord(const HostEntry& entry) {
    const txw::HostRecord& host = txw::hostRecord();
    FUZZ_CHECK(host.HostName == entry.name.substr(0, entry.name.find('\0')));
    if (entry.addresses.empty()) {
        FUZZ_CHECK(host.HostAddress.empty());
    } else {
        FUZZ_CHECK(txw::fncIsIPAddress(host.HostAddress));
        FUZZ_CHECK(txw::fncIPAddressToLong(host.HostAddress) == entry.addresses.front());
    }
    if (entry.addresses.size() <= 1) {
        FUZZ_CHECK(host.HostOtherAddresses == "None");
    } else {
        const std::vector<std::string> others = crLfLines(host.HostOtherAddresses);
        FUZZ_CHECK(others.size() == entry.addresses.size() - 1);
        for (std::size_t i = 0; i < others.size(); ++i)
            FUZZ_CHECK(txw::fncIPAddressToLong(others[i]) == entry.addresses[i + 1]);
    }
    if (entry.aliases.empty()) {
        FUZZ_CHECK(host.HostAliases == "None");
    } else {
        FUZZ_CHECK(host.HostAliases.find('\0') == std::string::npos);
        FUZZ_CHECK(host.HostAliases.size() >= 2 && host.HostAliases.substr(host.HostAliases.size() - 2) == "\r\n");
    }
}

void checkFailureText(const std::string& text, std::string_view firstLine, int hErrno) {
    const std::vector<std::string> lines = crLfLines(text);
    FUZZ_CHECK(lines.size() == 3);
    FUZZ_CHECK(lines[0] == firstLine);
    FUZZ_CHECK(lines[1] == "Error Code: " + std::to_string(11000 + hErrno));
    FUZZ_CHECK(lines[2].rfind("Error Description: ", 0) == 0 && lines[2].size() > 19);
}

struct Lookup {
    bool found;
    const HostEntry& entry;
    int hErrno;
};

// A lookup gives the record field it fills: from the entry, or the failure text in its place.
void checkLookup(const Lookup& lookup, const std::string& result, std::string txw::HostRecord::*field,
                 std::string_view failureFirstLine) {
    if (lookup.found) {
        checkRecord(lookup.entry);
        FUZZ_CHECK(result == txw::hostRecord().*field);
    } else {
        checkFailureText(result, failureFirstLine, lookup.hErrno);
    }
    FUZZ_CHECK(txw::callChainLength() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool found = in.ConsumeBool();
    const int hErrno = in.ConsumeIntegralInRange(1, 4);  // the system resolver gives nothing else
    const HostEntry entry = entryOf(in);
    txw::resetHostRecord();
    txw::callChainReset();

    FuzzedResolver resolver(found ? std::optional(entry) : std::nullopt, hErrno);
    const txw::ScopedHostResolver scoped(resolver);
    const Lookup lookup{found, entry, hErrno};
    checkLookup(lookup, txw::fncGetHostByAddress("192.0.2.1"), &txw::HostRecord::HostName,
                "Error Looking up Host by address");
    if (!found) FUZZ_CHECK(txw::hostRecord().HostAddress.empty());  // the previous address, none yet
    txw::resetHostRecord();
    checkLookup(lookup, txw::fncGetHostByName("localhost"), &txw::HostRecord::HostAddress,
                "Error  Looking up Host by name");
    return 0;
}
