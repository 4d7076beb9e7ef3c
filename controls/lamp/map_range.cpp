// The lamp's range scaling, with the overflow and division errors of 32-bit arithmetic.
#include "controls/lamp/map_range.h"

#include <cmath>
#include <limits>

#include "ctlhost/host_error.h"

namespace lampctl {
namespace {

// Scales a number from one range to another, with each integer step computed in 64 bits and
// checked against 32 before the next step uses it. The division runs in double, and its rounded
// result is checked again before narrowing.
[[noreturn]] void overflow() { throw ctlhost::HostError(6, "Overflow"); }

std::int32_t checked(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) overflow();
    return static_cast<std::int32_t>(v);
}

// Nearest whole number, a tie going to the even neighbour.
double roundHalfEven(double v) {
    // Since floor rounds down, frac stays non-negative for negative input: -2.5 gives below -3 and
    // frac 0.5, and as -3 is odd the result is -2.
    const double below = std::floor(v);
    const double frac = v - below;
    if (frac > 0.5) return below + 1;
    if (frac < 0.5) return below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace

std::int32_t MapRange(std::int32_t x, std::int32_t fromLow, std::int32_t toLow, std::int32_t fromHigh,
                      std::int32_t toHigh) {
    // Both factors already fit 32 bits here, so their 64-bit product cannot overflow before it is
    // checked.
    const std::int32_t product =
        checked(std::int64_t{checked(std::int64_t{toHigh} - toLow)} * checked(std::int64_t{x} - fromLow));
    const std::int32_t span = checked(std::int64_t{fromHigh} - fromLow);
    if (span == 0) throw ctlhost::HostError(11, "Division by zero");
    const double result = roundHalfEven(toLow + static_cast<double>(product) / span);
    if (result < std::numeric_limits<std::int32_t>::min() || result > std::numeric_limits<std::int32_t>::max())
        overflow();
    return static_cast<std::int32_t>(result);
}

}  // namespace lampctl
