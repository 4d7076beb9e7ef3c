// The ways the simulated transmitter can behave: healthy, or with one of the faults the station
// must notice (too hot, high VSWR, off air, synthesiser unlocked, silent line, damaged frames),
// or one of the slow failures that show in the trend long before the alarm (a stopped fan, an
// antenna icing up, a sagging supply).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace txsim {

enum class Scenario { Normal, Overheat, HighVswr, OffAir, Unlock, Dropout, Garbage, FanFailure, Icing, SupplySag };

// The names used on the command line: normal, overheat, high-vswr, off-air, unlock, dropout, garbage,
// fan-failure, icing, supply-sag.
std::optional<Scenario> parseScenario(std::string_view name);
// The names, separated by ", ", for the help text and error messages.
std::string scenarioList();

}  // namespace txsim
