// Numbers read out of any text, the whole-number conversions, and the settings conversions
// that turn a stored text into a working value. A conversion either gives a value in range
// or raises StationError 6; nothing else may escape, and no input may reach undefined
// behaviour. Rounding half to even is idempotent and never moves a value by more than a half.
#include "station/core/numtext.h"
#include "station/core/station_error.h"
#include "station/core/station_settings.h"
#include "tests/fuzz/fuzz_check.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

void checkRounding(double value) {
    const double rounded = txw::roundHalfEven(value);
    if (std::isnan(value)) {
        FUZZ_CHECK(std::isnan(rounded));
        return;
    }
    FUZZ_CHECK(txw::roundHalfEven(rounded) == rounded);
    if (std::isinf(value)) {
        FUZZ_CHECK(rounded == value);
        return;
    }
    FUZZ_CHECK(rounded == std::floor(rounded));
    const double distance = std::fabs(rounded - value);
    FUZZ_CHECK(distance <= 0.5);
    if (distance == 0.5) FUZZ_CHECK(std::fmod(rounded, 2.0) == 0.0);
}

// A conversion either gives the rounded value, which lies in the type's range, or raises
// StationError 6 because the rounded value lies outside it.
template <typename Int, typename Convert>
void checkWhole(double value, Convert convert) {
    const double rounded = txw::roundHalfEven(value);
    const bool fits = rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
                      rounded <= static_cast<double>(std::numeric_limits<Int>::max());
    try {
        const Int result = convert();
        FUZZ_CHECK(fits && static_cast<double>(result) == rounded);
    } catch (const txw::StationError& e) {
        FUZZ_CHECK(!fits && e.number() == txw::kErrOverflow);
    }
}

void checkConversions(double value) {
    checkRounding(value);
    checkWhole<std::int16_t>(value, [value] { return txw::toInt16(value); });
    checkWhole<std::uint8_t>(value, [value] { return txw::toUInt8(value); });
    checkWhole<std::int32_t>(value, [value] { return txw::toInt32(value); });
}

void checkSettings(std::string_view stored, double number) {
    checkWhole<std::uint8_t>(number, [stored] { return txw::convertSwitch(stored); });
    checkWhole<std::int16_t>(number, [stored] { return txw::commPortNumber(stored); });
    checkWhole<std::int16_t>(number, [stored] { return txw::convertSetPower(stored); });
    try {
        const std::string text = txw::convertCommPortText(stored);
        FUZZ_CHECK(std::isfinite(number));
        FUZZ_CHECK(text.find_first_not_of("-0123456789.") == std::string::npos);
        FUZZ_CHECK(txw::numberOfText(text) == number);
    } catch (const txw::StationError& e) {
        FUZZ_CHECK(!std::isfinite(number) && e.number() == txw::kErrOverflow);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double number = txw::numberOfText(text);
    FUZZ_CHECK(!std::isnan(number));
    // Leading blanks are skipped, so one more changes nothing.
    FUZZ_CHECK(txw::numberOfText(" " + std::string(text)) == number);
    FUZZ_CHECK(txw::numberOfText("\t" + std::string(text)) == number);
    checkConversions(number);
    checkSettings(text, number);
    // Every double, NaN, infinities and subnormals included, taken from the raw bytes.
    if (size >= sizeof(double)) {
        double raw;
        std::memcpy(&raw, data, sizeof raw);
        checkConversions(raw);
    }
    return 0;
}
