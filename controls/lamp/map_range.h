// The lamp's linear scaling of one range onto another, used to size its gleam
// from the lamp's radius.
#pragma once

#include <cstdint>

namespace lampctl {

// toLow + (toHigh - toLow) * (x - fromLow) / (fromHigh - fromLow): the product in
// 32-bit integers, the division in double, rounded to the nearest with halves to
// the even neighbour. Throws HostError 6 "Overflow" when the product or the result
// leaves 32 bits, HostError 11 "Division by zero" for an empty source range.
std::int32_t MapRange(std::int32_t x, std::int32_t fromLow, std::int32_t toLow, std::int32_t fromHigh,
                      std::int32_t toHigh);

}  // namespace lampctl
