// Numbers read out of text, and the whole-number conversions the station applies to them.
#include "station/core/numtext.h"

#include "station/core/station_error.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace txw {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipDigits(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    return pos;
}

// Digits with an optional fraction, starting at `text`; from_chars does the decimal-to-binary
// step so that every text gets the double nearest to it.
double unsignedNumber(std::string_view text) {
    const std::size_t intEnd = skipDigits(text, 0);
    std::size_t end = intEnd;
    if (end < text.size() && text[end] == '.') end = skipDigits(text, end + 1);
    const bool hasDigits = intEnd > 0 || end > intEnd + 1;
    if (!hasDigits) return 0.0;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + end, value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Only a whole part with a non-zero digit can be too large; anything else underflowed.
        const bool huge = text.substr(0, intEnd).find_first_not_of('0') != std::string_view::npos;
        return huge ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

template <typename Int>
Int toWhole(double value) {
    const double rounded = roundHalfEven(value);
    if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<Int>::max()))) {
        throw StationError(kErrOverflow, "Overflow");
    }
    return static_cast<Int>(rounded);
}

}  // namespace

double numberOfText(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const double magnitude = unsignedNumber(text.substr(pos));
    return negative && magnitude != 0.0 ? -magnitude : magnitude;
}

double roundHalfEven(double value) {
    const double nearest = std::round(value);  // ties away from zero
    if (std::fabs(nearest - value) == 0.5) return 2.0 * std::round(value / 2.0);
    return nearest;
}

std::int16_t toInt16(double value) { return toWhole<std::int16_t>(value); }
std::uint8_t toUInt8(double value) { return toWhole<std::uint8_t>(value); }
std::int32_t toInt32(double value) { return toWhole<std::int32_t>(value); }

}  // namespace txw
