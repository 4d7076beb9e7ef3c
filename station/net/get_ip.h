// The main window's get_ip: turns the dynamic-DNS host text into the address to connect to.
#pragma once

#include <optional>
#include <string>

namespace txw {

struct GetIpResult {
    // What to connect to: the looked-up address; the four-line failure text after a failed
    // forward lookup (the connection attempt then fails); the host text itself after a failed
    // reverse lookup or a conversion error.
    std::string address;
    // After a conversion error (a dotted text with a part above 255 or an empty later part):
    // the error report for the caller to show ("Error <n>", " Description: ", " Source: ",
    // " CallChain: " with the rendered chain, CR LF after each). The station goes on running.
    std::optional<std::string> errorReport;
};

// A dotted text is looked up in reverse and gives the first address of its record; any other
// text is looked up by name. Registers "Form1-get_ip" while it runs and leaves the chain as it
// found it.
GetIpResult get_ip(const std::string& host);

}  // namespace txw
