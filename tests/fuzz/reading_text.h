// The shape of a reading as the station writes it for display: an optional minus sign, whole
// digits and, where the reading has decimals, one "." and exactly that many digits. Both
// writers of the readings (the serial frames and the TCP replies) must keep to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace txfuzz {

struct ReadingShape {
    int decimals = 0;          // digits after the point; 0: no point at all
    std::size_t minWhole = 1;  // whole digits at least (padding zeros count)
    bool signAllowed = false;
};

// The value of a well-shaped reading in units of its last digit ("98.70" gives 9870), or
// nothing when the text is not shaped that way. A zero in front of the whole digits is only
// allowed to make up `minWhole`; a minus sign only in front of a non-zero value.
inline std::optional<std::int64_t> readingUnits(std::string_view text, const ReadingShape& shape) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative && !shape.signAllowed) return std::nullopt;
    if (negative) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (shape.decimals == 0 && point != std::string_view::npos) return std::nullopt;
    if (shape.decimals > 0 &&
        (point == std::string_view::npos || fraction.size() != static_cast<std::size_t>(shape.decimals)))
        return std::nullopt;
    if (whole.size() < shape.minWhole || whole.size() > 15) return std::nullopt;
    if (whole.size() > shape.minWhole && whole.front() == '0') return std::nullopt;
    std::int64_t units = 0;
    for (const std::string_view digits : {whole, fraction}) {
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            units = units * 10 + (c - '0');
        }
    }
    if (negative && units == 0) return std::nullopt;
    return negative ? -units : units;
}

}  // namespace txfuzz
