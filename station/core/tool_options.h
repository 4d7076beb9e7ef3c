// The command lines of the read-only tools (txwatch-alarms, txwatch-events, txwatch-export):
// one scanner, so that every tool splits "--name=value", takes the next argument as a value
// and finds an unknown option or a missing value the same way. What an option means, and the
// words of every refusal but the missing value, stay with the tool.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace txw::tooloptions {

// An option a tool knows: its name as typed ("--from", "-h") and whether it takes a value.
struct Option {
    std::string_view name;
    bool takesValue = false;
};

enum class Found {
    Option,         // one of the tool's options, with its value if it takes one
    Unknown,        // not one of them (also a word that is no option)
    MissingValue,   // an option that takes a value, last on the line without one
    UnwantedValue,  // an option that takes no value, given one as "--name=value"
};

struct Argument {
    Found found = Found::Unknown;
    std::string text;                  // the argument as given ("--to=7d")
    std::string name;                  // the text before the '=' of "--name=value", else the text
    std::optional<std::string> value;  // after the '=', or the next argument for an option that takes one
};

// Reads `arguments` (the program's name left out) against the tool's `options`, in order.
// Only an argument that begins with "--" carries a value after its first '=' (which may be
// empty); an option that takes a value and carries none takes the next argument, whatever
// it is. An unknown option never takes the next argument.
std::vector<Argument> scanArguments(const std::vector<std::string>& arguments, std::span<const Option> options);

// The arguments of main() without the program's name.
std::vector<std::string> argumentsOf(int argc, char** argv);

// The refusal of a missing value, the same in every tool: "--to needs a value".
std::string missingValueError(std::string_view name);

// What a command line asked besides the work: help, the version, or a refusal. Only the
// first refusal is told; the scan goes on, so that --help after a mistake still helps.
struct Asked {
    bool help = false;
    bool version = false;
    std::string error;
    void refuse(std::string text) {
        if (error.empty()) error = std::move(text);
    }
};

// The recorded range [--from, --to) of txwatch-export and txwatch-alarms: both given, --from
// first. The refusal ("--to is missing", "--from must lie before --to"), or nothing.
std::optional<std::string> rangeRefusal(std::optional<std::int64_t> from, std::optional<std::int64_t> to);

// What txwatch-export and txwatch-alarms say before their work: the usage, or "TOOL VERSION",
// on stdout with status 0 (help first); else "TOOL: ERROR" and "Try 'TOOL --help'." on stderr
// with status 2. Nothing when the work may begin.
struct EarlyAnswer {
    int status = 0;
    std::string out, err;
};
std::optional<EarlyAnswer> earlyAnswer(const Asked& asked, std::string_view tool, std::string_view usage,
                                       std::string_view version);
// Prints the answer; its exit status.
int give(const EarlyAnswer& answer);

}  // namespace txw::tooloptions
