// The times and spans the command-line tools take (--since, --until, --from, --to, and any
// later range of a tool): one reader, so that every tool accepts and refuses the same texts
// with the same words.
//
// A time is an ISO 8601 calendar date with an optional time of day:
//   2026-12-18                       midnight
//   2026-12-18T17:14, 2026-12-18 17:14
//   2026-12-18T17:14:03, 2026-12-18T17:14:03.123456 (any number of fractional digits;
//                                                    kept to the millisecond, the rest dropped)
// in local time, unless the time of day ends in Z or an offset (+01:00, +0100, +01, -05:30)
// that lies from -12:00 to +14:00, the offsets that time zones use. A date alone carries no
// offset. A span counts back from now: 90s, 30m, 24h, 7d (up to six digits).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace txw::timeargs {

struct TypedTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool hasTime = false;    // a time of day was given (else midnight)
    bool hasOffset = false;  // Z or an offset was given (else local time)
    int offsetSeconds = 0;   // east of UTC
};

inline constexpr int kEarliestOffsetSeconds = -12 * 3600;
inline constexpr int kLatestOffsetSeconds = 14 * 3600;

// The fields of the text, checked (year 1970..9999, month 1..12, the day within its month,
// 00:00:00 to 23:59:59, the offset within -12:00..+14:00); `why` says in words what is wrong
// when it fails.
std::optional<TypedTime> parseTypedTime(std::string_view text, std::string* why);

// Milliseconds since the epoch (UTC) of a typed time: its offset, or the local time zone.
std::int64_t toUtcMilliseconds(const TypedTime& time);

// Whole seconds of milliseconds since the epoch, rounded down (toward the past, also before
// the epoch): the second that holds the instant.
inline std::int64_t floorToSeconds(std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }
inline std::int64_t toUtcSeconds(const TypedTime& time) { return floorToSeconds(toUtcMilliseconds(time)); }

// The text of a typed time in the shape it was given (date, time, milliseconds when not zero,
// Z or the offset as +HH:MM); it reads back to the same fields.
std::string formatTypedTime(const TypedTime& time);

// A span back from now in seconds: "90s", "30m", "24h", "7d".
std::optional<std::int64_t> parseSpan(std::string_view text);

// A tool's time argument: a typed time or a span back from `nowUtcMs`, in milliseconds since
// the epoch (UTC). Blanks around the text are ignored. `why` says what is wrong.
std::optional<std::int64_t> parseTimeArgument(std::string_view text, std::int64_t nowUtcMs, std::string* why);

// The same in whole seconds since the epoch, rounded down, for the tools whose records are
// seconds (the history's steps, the replay's and the what-if's ranges).
std::optional<std::int64_t> parseTimeArgumentSeconds(std::string_view text, std::int64_t nowUtcMs, std::string* why);

// The usage error of a refused time argument, the same in every tool:
//   --since '2026-02-30': the day does not exist in that month
std::string timeArgumentError(std::string_view option, std::string_view text, std::string_view why);

}  // namespace txw::timeargs
