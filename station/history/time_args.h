// The times and steps a user types for the history export: ISO 8601 calendar dates with an
// optional time ("2026-12-18", "2026-12-18T17:14", "2026-12-18 17:14:03.250"), local time
// unless the text ends in Z or an offset (+01:00, +0100, +01, -05:30).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace txw::history {

struct TypedTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool hasOffset = false;
    int offsetSeconds = 0;  // east of UTC
};

// The fields of the text, checked (month 1..12, the day within its month, 00:00:00 to
// 23:59:59, offsets up to 18 hours); `why` says what is wrong when it fails.
std::optional<TypedTime> parseTypedTime(std::string_view text, std::string* why);
// Seconds since the epoch (UTC) of a typed time: its offset, or the local time zone.
std::int64_t toUtcSeconds(const TypedTime& time);
// "1s", "1m", "1h" in seconds.
std::optional<std::int64_t> parseStep(std::string_view text);

}  // namespace txw::history
