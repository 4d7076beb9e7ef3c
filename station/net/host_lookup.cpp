// The host lookup routines of modWinSock and the host record they fill.
#include "station/net/host_lookup.h"

#include "station/core/numtext.h"
#include "station/core/station_error.h"
#include "station/net/lookup_errors.h"
#include "station/core/call_chain.h"

#include <algorithm>

namespace txw {
namespace {

constexpr std::string_view kModuleName = "modWinSock";
constexpr int kErrTypeMismatch = 13;

std::string label(std::string_view routine) { return std::string(kModuleName) + '-' + std::string(routine); }

// All lookups share this one record, created on first use, so each lookup changes what earlier
// callers of hostRecord() see through their reference.
HostRecord& record() {
    static HostRecord host;
    return host;
}

// The record's list fields never hold an empty text.
std::string noneIfEmpty(std::string text) { return text.empty() ? "None" : text; }

std::string dotted(const Ipv4Bytes& address) {
    std::string text;
    for (const std::uint8_t octet : address) {
        if (!text.empty()) text += '.';
        text += std::to_string(octet);
    }
    return text;
}

// A later part of a dotted text is converted from its digits: nothing to convert is a type
// mismatch, more than a byte holds an overflow.
std::uint8_t laterPart(std::string_view digits) {
    // The exception passes through the lookup routines to get_ip, which turns it into an error
    // report.
    if (digits.empty()) throw StationError(kErrTypeMismatch, "Type mismatch");
    return toUInt8(numberOfText(digits));
}

}  // namespace

const HostRecord& hostRecord() { return record(); }

bool fncIsIPAddress(std::string_view text) {
    const CallChainEntry entry(label("fncMakeVersion"));
    const bool digitsAndDots =
        std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    return digitsAndDots && std::count(text.begin(), text.end(), '.') == 3;
}

Ipv4Bytes fncIPAddressToLong(std::string_view text) {
    const CallChainEntry entry(label("fncMakeVersion"));
    Ipv4Bytes bytes{};
    if (!fncIsIPAddress(text)) return bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t dot = std::min(text.find('.'), text.size());
        const std::string_view part = text.substr(0, dot);
        // The first part is read as a number, so an empty one is 0.
        bytes[i] = i == 0 ? toUInt8(numberOfText(part)) : laterPart(part);
        text.remove_prefix(std::min(dot + 1, text.size()));
    }
    return bytes;
}

std::string fncGetHostByName(const std::string& name) {
    const CallChainEntry entry(label("fncGetHostByName"));
    int hErrno = 0;
    if (const auto host = currentHostResolver().byName(name, hErrno)) {
        subGetHostEntInfo(*host);
    } else {
        // The failure text takes the place of the address and is returned like one; the other
        // fields keep what an earlier lookup left.
        record().HostAddress = byNameFailureText(kHostErrorBase + hErrno);
    }
    return record().HostAddress;
}

bool lookUpHostByAddress(std::string_view dotted) {
    const CallChainEntry entry(label("fncGetHostByAddress"));
    // Converted before the resolver is asked, so a bad part throws with the record still
    // unchanged.
    const Ipv4Bytes address = fncIPAddressToLong(dotted);
    int hErrno = 0;
    const auto host = currentHostResolver().byAddress(address, hErrno);
    if (!host) {
        // Only HostName changes on a failure. HostAddress may still belong to an earlier host, so
        // callers need the returned bool before they use it.
        record().HostName = byAddressFailureText(kHostErrorBase + hErrno);
        return false;
    }
    subGetHostEntInfo(*host);
    return true;
}

std::string fncGetHostByAddress(std::string_view dotted) {
    lookUpHostByAddress(dotted);
    // Holds either the host's name or the failure text; the result alone does not tell which.
    return record().HostName;
}

void subGetHostEntInfo(const HostEntry& entry) {
    const CallChainEntry chainEntry(label("subGetHostEntInfo"));
    subClearHostEntInfo();
    const std::string name = fncTrimNulls(entry.name);
    std::string aliases;
    for (const std::string& alias : entry.aliases) aliases += fncTrimNulls(alias) + "\r\n";
    std::string first;
    std::string others;
    for (std::size_t i = 0; i < entry.addresses.size(); ++i) {
        if (i == 0) {
            first = dotted(entry.addresses[i]);
        } else {
            others += dotted(entry.addresses[i]) + "\r\n";
        }
    }
    record().HostName = name;
    record().HostAliases = noneIfEmpty(aliases);
    record().HostAddress = first;
    record().HostOtherAddresses = noneIfEmpty(others);
}

// HostAddress is left as it was; subGetHostEntInfo overwrites it afterwards, and resetHostRecord
// is the routine that resets every field.
void subClearHostEntInfo() {
    const CallChainEntry entry(label("subClearHostEntInfo"));
    record().HostName.clear();
    record().HostOtherAddresses = noneIfEmpty("");
    record().HostAliases = noneIfEmpty("");
}

void resetHostRecord() { record() = HostRecord{}; }

}  // namespace txw
