// The simulator's command line: what it accepts, its defaults, and the help text.
#pragma once

#include "tools/txsim/protocol.h"
#include "tools/txsim/scenario.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace txsim {

// 19200 bit/s with a start and a stop bit around each byte carry 1920 bytes a second: eighty
// 24-byte frames.
inline constexpr double kLineFramesPerSecond = 19200.0 / 10 / kTelemetryFrameSize;

enum class Mode { Serial, Tcp };

struct Options {
    Mode mode = Mode::Serial;
    std::string link;
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = 0;
    double rate = 1.0;
    Scenario scenario = Scenario::Normal;
    std::optional<std::uint32_t> seed;
    std::uint16_t address = 1;
    std::optional<std::uint64_t> frames;
    std::optional<double> duration;
    double dropoutAfter = 10.0;
    double dropoutFor = 12.0;
    double speed = 1.0;           // model seconds per second of the clock
    double failureAfter = 600.0;  // model seconds before a slow failure begins
    Setpoints initial{true, 9870, 500, 50, 50};
    bool operator==(const Options&) const = default;
};

struct HelpRequest {};
struct VersionRequest {};
struct UsageError {
    std::string message;
};
using ParseResult = std::variant<Options, HelpRequest, VersionRequest, UsageError>;

// The arguments after the program name.
ParseResult parseOptions(const std::vector<std::string_view>& args);
std::string helpText();

}  // namespace txsim
