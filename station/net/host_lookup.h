// The host lookup routines of modWinSock and their host record: the outcome of the last lookup,
// one record per program. A failed lookup is not an error for the caller: its failure text
// comes back in place of the result. Every routine registers "modWinSock-<routine>" in the
// call chain while it runs.
#pragma once

#include "station/net/host_resolver.h"

#include <string>
#include <string_view>

namespace txw {

// The host record. Writing an empty text to HostOtherAddresses or HostAliases stores "None".
struct HostRecord {
    std::string HostName;            // official name; the by-address failure text after a failed reverse lookup
    std::string HostAddress;         // first address, dotted; the by-name failure text after a failed forward lookup
    std::string HostOtherAddresses;  // further addresses, each followed by CR LF, or "None"
    std::string HostAliases;         // alias names, each followed by CR LF, or "None"
};

const HostRecord& hostRecord();

// True when `text` holds exactly three "." and every other character is a digit. Empty parts
// are allowed ("..." qualifies) and the size of a part is not looked at. Registers as
// "modWinSock-fncMakeVersion".
bool fncIsIPAddress(std::string_view text);

// The four address bytes of a dotted text, first part first; 0.0.0.0 when the text is not
// dotted. An empty first part gives 0. Conversion errors: a part above 255 raises
// StationError(6, "Overflow"), an empty later part StationError(13, "Type mismatch").
// Registers as "modWinSock-fncMakeVersion".
Ipv4Bytes fncIPAddressToLong(std::string_view text);

// Forward lookup of `name`; gives HostAddress afterwards (the first address, or the by-name
// failure text).
std::string fncGetHostByName(const std::string& name);

// Reverse lookup of a dotted text; gives HostName afterwards (the official name, or the
// by-address failure text). Conversion errors of fncIPAddressToLong pass through.
std::string fncGetHostByAddress(std::string_view dotted);

// Fills the host record from `entry`.
void subGetHostEntInfo(const HostEntry& entry);
// HostName empty, HostOtherAddresses and HostAliases "None"; HostAddress is left as it is
// (subGetHostEntInfo sets it right after).
void subClearHostEntInfo();

// Reverse lookup as fncGetHostByAddress, telling whether an entry was found. Registers as
// "modWinSock-fncGetHostByAddress".
bool lookUpHostByAddress(std::string_view dotted);

// Back to the state at program start: all four texts empty; for tests.
void resetHostRecord();

}  // namespace txw
