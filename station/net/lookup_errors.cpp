// The socket library's error descriptions and the failure texts of the host lookups.
#include "station/net/lookup_errors.h"

#include "station/core/call_chain.h"

#include <array>
#include <utility>

namespace txw {
namespace {

// Turns a lookup error number into the text that stands in for a failed lookup's result. The two
// failure-text functions differ only in the first line they hand to failureText, which gets its
// wording from fncGetWinSockErrorDescription, and that scans this table from the top until a
// number matches.
constexpr std::array<std::pair<int, const char*>, 12> kDescriptions{{
    {10004, "The (blocking) call was canceled via WSACancelBlockingCall()."},
    {10022, "The (blocking) call was canceled via WSACancelBlockingCall()."},
    {10014, "The namelen parameter is too small."},
    {10036, "A blocking Windows Sockets operation is in progress."},
    {10050, "The Windows Sockets implementation has detected that the network subsystem has failed."},
    {10091, "The Windows Sockets version specified by the application is not supported by this DLL."},
    {10092,
     "The version of Windows Sockets API support requested is not provided by this particular "
     "Windows Sockets implementation."},
    {10093, "A successful WSAStartup() must occur before using this API."},
    {11001, "Authoritative Answer Host not found."},
    {11002, "Non-Authoritative Host not found, or SERVERFAIL."},
    {11003, "Non recoverable errors, FORMERR, REFUSED, NOTIMP."},
    {11004, "Valid name, no data record of requested type."},
}};

// For 11001 the lines after the first are "Error Code: 11001" and "Error Description:
// Authoritative Answer Host not found.", and the last one ends in CR LF too.
std::string failureText(const char* firstLine, int number) {
    return std::string(firstLine) + "\r\n" + "Error Code: " + std::to_string(number) + "\r\n" +
           "Error Description: " + fncGetWinSockErrorDescription(number) + "\r\n";
}

}  // namespace

std::string fncGetWinSockErrorDescription(int number) {
    // Must stay a named local: an unnamed temporary would be destroyed at once, before the scan.
    const CallChainEntry entry("modWinSock-fncGetWinSockErrorDescription");
    for (const auto& [known, text] : kDescriptions) {
        if (known == number) return text;
    }
    // A number missing from the table, such as 11005, still yields a complete failure text.
    return "Unknown";
}

std::string byNameFailureText(int number) { return failureText("Error  Looking up Host by name", number); }

std::string byAddressFailureText(int number) { return failureText("Error Looking up Host by address", number); }

}  // namespace txw
