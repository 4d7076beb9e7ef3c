// Conversions of a property value to the type a control or a bag read asks for,
// as the host coerces them: integers widen or narrow with an overflow check, and
// a text converts when it holds a number (or True/False for a Boolean).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ctlhost/property_bag.h"

namespace ctlhost {

// HostError(6, "Overflow") when the value does not fit; HostError(13, "Type mismatch")
// for a text that holds no number. Texts with a fraction round half to even.
std::int16_t toInt16(const PropValue& value);
std::int32_t toInt32(const PropValue& value);
// Any non-zero number is True (-1); texts "True"/"False" are accepted without regard to case.
std::int16_t toBool(const PropValue& value);
// A Boolean kept as given: a number stays the number it is (1 stays 1, not True), the texts
// "True"/"False" give -1 and 0. HostError as for toInt16.
std::int16_t toBoolAsGiven(const PropValue& value);
// Integers become their decimal text.
std::string toText(const PropValue& value);

// Property names and bag keys match without regard to case.
bool sameName(std::string_view a, std::string_view b);

}  // namespace ctlhost
