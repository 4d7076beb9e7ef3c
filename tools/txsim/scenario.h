// The ways the simulated transmitter can behave: healthy, or with one of the faults the station
// must notice (too hot, high VSWR, off air, synthesiser unlocked, silent line, damaged frames).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace txsim {

enum class Scenario { Normal, Overheat, HighVswr, OffAir, Unlock, Dropout, Garbage };

// The names used on the command line: normal, overheat, high-vswr, off-air, unlock, dropout, garbage.
std::optional<Scenario> parseScenario(std::string_view name);
// The names, separated by ", ", for the help text and error messages.
std::string scenarioList();

}  // namespace txsim
