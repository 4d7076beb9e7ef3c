// Looking up the lamp's properties by name.
#include "controls/lamp/led_properties.h"

#include <array>
#include <string>
#include <utility>

#include "ctlhost/host_error.h"
#include "ctlhost/prop_value.h"

namespace lampctl {
namespace {

// A new enumerator needs a row here too; without one its name throws before LED's switches see it.
constexpr std::array<std::pair<std::string_view, LedProperty>, 4> kProperties{{
    {"State", LedProperty::State},
    {"Blink", LedProperty::Blink},
    {"Interval", LedProperty::Interval},
    {"Color", LedProperty::Color},
}};

}  // namespace

LedProperty ledPropertyNamed(std::string_view name) {
    for (const auto& [known, property] : kProperties)
        if (ctlhost::sameName(known, name)) return property;
    // Must not return a fallback outside the four enumerators: LED::property would then run into
    // its __builtin_unreachable, which is undefined behaviour.
    throw ctlhost::HostError(438, "Object doesn't support this property: " + std::string(name));
}

}  // namespace lampctl
