// get_ip of the main window: the dynamic-DNS host text to the address to connect to.
#include "station/net/get_ip.h"

#include "station/core/station_error.h"
#include "station/net/host_lookup.h"
#include "station/core/call_chain.h"

namespace txw {
namespace {

std::string errorReport(const StationError& error, std::int32_t chainPosition) {
    return "Error " + std::to_string(error.number()) + "\r\n" + " Description: " + error.description() + "\r\n" +
           " Source: " + error.source() + "\r\n" + " CallChain: " + fncCallChainText(chainPosition) + "\r\n";
}

}  // namespace

GetIpResult get_ip(const std::string& host) {
    const CallChainEntry entry("Form1-get_ip");
    try {
        if (!fncIsIPAddress(host)) return {fncGetHostByName(host), std::nullopt};
        // A failed reverse lookup leaves HostAddress at the address of an earlier lookup;
        // the dotted text itself is the better thing to connect to.
        const bool found = lookUpHostByAddress(host);
        return {found ? hostRecord().HostAddress : host, std::nullopt};
    } catch (const StationError& error) {
        // The entry itself is taken off when this scope ends normally, right after the report.
        return {host, errorReport(error, entry.position())};
    }
}

}  // namespace txw
