// Scenario names on the command line.
#include "tools/txsim/scenario.h"

#include <array>
#include <utility>

namespace txsim {
namespace {

// The order here is the order scenarioList prints. The size must match the entries: a larger one
// would add an empty name that stands for Normal.
constexpr std::array<std::pair<Scenario, std::string_view>, 10> kNames{{
    {Scenario::Normal, "normal"},
    {Scenario::Overheat, "overheat"},
    {Scenario::HighVswr, "high-vswr"},
    {Scenario::OffAir, "off-air"},
    {Scenario::Unlock, "unlock"},
    {Scenario::Dropout, "dropout"},
    {Scenario::Garbage, "garbage"},
    {Scenario::FanFailure, "fan-failure"},
    {Scenario::Icing, "icing"},
    {Scenario::SupplySag, "supply-sag"},
}};

}  // namespace

// The match is exact, including case: "Icing" or an abbreviation gives no scenario.
std::optional<Scenario> parseScenario(std::string_view name) {
    for (const auto& [scenario, text] : kNames)
        if (text == name) return scenario;
    return std::nullopt;
}

std::string scenarioList() {
    std::string list;
    for (const auto& [scenario, text] : kNames) list += (list.empty() ? "" : ", ") + std::string(text);
    return list;
}

}  // namespace txsim
