// Conversions from a stored settings text to the station's working values.
#include "station/core/station_settings.h"

#include "station/core/numtext.h"
#include "station/core/station_error.h"

#include <charconv>
#include <cmath>

namespace txw {

std::string_view settingDefault(std::string_view key) {
    for (const SettingKey& entry : kSettingKeys) {
        if (entry.key == key) return entry.defaultText;
    }
    return {};
}

std::uint8_t convertSwitch(std::string_view stored) { return toUInt8(numberOfText(stored)); }

std::string convertCommPortText(std::string_view stored) {
    const double number = numberOfText(stored);
    if (!std::isfinite(number)) throw StationError(kErrOverflow, "Overflow");
    // A double has at most 309 whole digits and 767 significant ones in fixed notation.
    char text[1100];
    const auto result = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

std::int16_t commPortNumber(std::string_view stored) { return toInt16(numberOfText(stored)); }

std::int16_t convertSetPower(std::string_view stored) { return toInt16(numberOfText(stored)); }

}  // namespace txw
