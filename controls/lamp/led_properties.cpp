// Looking up the lamp's properties by name.
#include "controls/lamp/led_properties.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "ctlhost/host_error.h"

namespace lampctl {
namespace {

// Resolves a property name to its enumerator by scanning a small fixed table without regard to
// case, and raises a host error when no entry matches.
constexpr std::array<std::pair<std::string_view, LedProperty>, 4> kProperties{{
    {"State", LedProperty::State},
    {"Blink", LedProperty::Blink},
    {"Interval", LedProperty::Interval},
    {"Color", LedProperty::Color},
}};

bool sameName(std::string_view a, std::string_view b) {
    // The bytes are compared as unsigned char because std::tolower is undefined for negative
    // values other than EOF. Names of different lengths never match.
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

LedProperty ledPropertyNamed(std::string_view name) {
    for (const auto& [known, property] : kProperties)
        if (sameName(known, name)) return property;
    throw ctlhost::HostError(438, "Object doesn't support this property: " + std::string(name));
}

}  // namespace lampctl
