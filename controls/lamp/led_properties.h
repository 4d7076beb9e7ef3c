// The lamp's property names, as a host that knows the lamp only by its class
// name addresses them.
#pragma once

#include <string_view>

namespace lampctl {

enum class LedProperty { State, Blink, Interval, Color };

// Names match without regard to case. Throws HostError 438 for any other name.
LedProperty ledPropertyNamed(std::string_view name);

}  // namespace lampctl
