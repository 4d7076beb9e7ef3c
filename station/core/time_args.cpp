/*
 * Turns the time text of a command line into a UTC instant, and typed fields back into text. An
 * argument is trimmed, tried as a span back from the caller's `now`, and otherwise read as a date
 * by one cursor moving left to right through small readers that advance it only on success. The
 * checked fields then go to Qt, which places them in their offset or in the local zone. Refusals
 * come back as nullopt, and the date reader puts its reason in `why`. Nothing is kept between
 * calls.
 */
#include "station/core/time_args.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <cstdio>

namespace txw::timeargs {
namespace {

// Named because parseTimeArgument compares the reason with this text to widen the wording; another
// failure that used it would be reworded too.
constexpr const char* kNoDate = "expected a date as YYYY-MM-DD";

// Reads exactly `count` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, int count, int& value) {
    // Checking the length first keeps the loop inside the text. On failure neither `pos` nor
    // `value` has changed.
    if (pos + static_cast<std::size_t>(count) > text.size()) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    pos += static_cast<std::size_t>(count);
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 2000 is a leap year and 2100 is not.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must already lie in 1..12, since it indexes the table; parseTypedTime checks it before
// the day.
int daysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// `why` may be null when the caller wants no reason.
std::optional<TypedTime> fail(std::string* why, const char* text) {
    if (why) *why = text;
    return std::nullopt;
}

bool take(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<TypedTime> parseTypedTime(std::string_view text, std::string* why) {
    TypedTime t;
    std::size_t pos = 0;
    if (!digits(text, pos, 4, t.year) || !take(text, pos, '-') || !digits(text, pos, 2, t.month) ||
        !take(text, pos, '-') || !digits(text, pos, 2, t.day))
        return fail(why, kNoDate);
    if (t.year < 1970 || t.year > 9999) return fail(why, "the year must lie from 1970 to 9999");
    if (t.month < 1 || t.month > 12) return fail(why, "the month must lie from 01 to 12");
    if (t.day < 1 || t.day > daysIn(t.year, t.month)) return fail(why, "the day does not exist in that month");
    // A date alone ends here with hasTime false and the time fields zero, meaning midnight.
    // Anything after it must be a time of day, which is why "2026-12-18Z" is refused below.
    if (pos == text.size()) return t;
    if (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')
        return fail(why, "expected the time of day after the date as THH:MM (a date alone takes no offset)");
    ++pos;
    t.hasTime = true;
    if (!digits(text, pos, 2, t.hour) || !take(text, pos, ':') || !digits(text, pos, 2, t.minute))
        return fail(why, "expected a time of day as HH:MM or HH:MM:SS");
    if (take(text, pos, ':')) {
        if (!digits(text, pos, 2, t.second)) return fail(why, "expected two digits of seconds");
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            ++pos;
            int fraction = 0, places = 0;
            // Digits past the third are consumed but not counted: ".123456" gives 123. Shorter
            // fractions are scaled up afterwards, so ".5" goes from 5 to 500 ms.
            for (; pos < text.size() && isDigit(text[pos]); ++pos)
                if (places < 3) fraction = fraction * 10 + (text[pos] - '0'), ++places;
            if (places == 0) return fail(why, "expected digits after the decimal sign");
            while (places < 3) fraction *= 10, ++places;
            t.millisecond = fraction;
        }
    }
    // The ranges are checked after the digits are read, so a malformed time is told as such before
    // an hour or minute out of range.
    if (t.hour > 23) return fail(why, "the hour must lie from 00 to 23");
    if (t.minute > 59) return fail(why, "the minute must lie from 00 to 59");
    if (t.second > 59) return fail(why, "the second must lie from 00 to 59");
    if (pos == text.size()) return t;
    const char sign = text[pos++];
    if (sign == 'Z' || sign == 'z') {
        t.hasOffset = true;
    } else if (sign == '+' || sign == '-') {
        int hours = 0, minutes = 0;
        if (!digits(text, pos, 2, hours)) return fail(why, "expected an offset as +HH:MM");
        const bool colon = take(text, pos, ':');
        // A colon or any remaining text demands two digits of minutes; "+01" has neither and keeps
        // zero minutes.
        if ((colon || pos < text.size()) && !digits(text, pos, 2, minutes))
            return fail(why, "expected an offset as +HH:MM");
        if (minutes > 59) return fail(why, "the offset's minutes must lie from 00 to 59");
        t.hasOffset = true;
        // The sign covers the minutes too: -05:30 is -(5 * 3600 + 30 * 60) = -19800.
        t.offsetSeconds = (sign == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
        if (t.offsetSeconds < kEarliestOffsetSeconds || t.offsetSeconds > kLatestOffsetSeconds)
            return fail(why, "the offset must lie from -12:00 to +14:00");
    } else {
        return fail(why, "unexpected text after the time of day");
    }
    if (pos != text.size()) return fail(why, "unexpected text after the offset");
    return t;
}

// Expects fields that parseTypedTime has checked. A local time that a clock change skips or
// repeats is resolved by Qt.
std::int64_t toUtcMilliseconds(const TypedTime& t) {
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, t.second, t.millisecond);
    const QDateTime when =
        t.hasOffset ? QDateTime(date, time, QTimeZone(t.offsetSeconds)) : QDateTime(date, time, Qt::LocalTime);
    return when.toMSecsSinceEpoch();
}

std::string formatTypedTime(const TypedTime& t) {
    // snprintf returns the length it wanted, which equals the length written only while the text
    // fits. Checked fields need at most 29 characters, as in "9999-12-31T23:59:59.999+14:00".
    char text[64];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    if (t.hasTime) {
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "T%02d:%02d:%02d", t.hour, t.minute,
                           t.second);
        if (t.millisecond != 0)
            n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%03d", t.millisecond);
        if (t.hasOffset && t.offsetSeconds == 0) {
            n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "Z");
        } else if (t.hasOffset) {
            // Splitting the magnitude avoids negative remainders: -19800 becomes 19800, then 5
            // hours and 1800 / 60 = 30 minutes, written "-05:30".
            const int magnitude = t.offsetSeconds < 0 ? -t.offsetSeconds : t.offsetSeconds;
            n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%c%02d:%02d",
                               t.offsetSeconds < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
        }
    }
    return std::string(text, static_cast<std::size_t>(n));
}

std::optional<std::int64_t> parseSpan(std::string_view text) {
    // One to six digits and a unit. This also keeps back() off an empty text and the result small:
    // 999999d is about 8.6e10 seconds, which still fits 64 bits once turned into milliseconds.
    if (text.size() < 2 || text.size() > 7) return std::nullopt;
    std::int64_t n = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        n = n * 10 + (text[i] - '0');
    }
    switch (text.back()) {
    case 's':
        return n;
    case 'm':
        return n * 60;
    case 'h':
        return n * 3600;
    case 'd':
        return n * 86400;
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> parseTimeArgument(std::string_view text, std::int64_t nowUtcMs, std::string* why) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // A typed date has at least ten characters and a span at most seven, so neither can be
    // mistaken for the other.
    if (const auto span = parseSpan(text)) return nowUtcMs - *span * 1000;
    std::string reason;
    const auto typed = parseTypedTime(text, &reason);
    if (!typed) {
        if (why)
            *why = reason == kNoDate ? "expected a date as YYYY-MM-DD (with an optional time of day) or a span "
                                       "back from now as 90s, 30m, 24h or 7d"
                                     : reason;
        return std::nullopt;
    }
    return toUtcMilliseconds(*typed);
}

std::optional<std::int64_t> parseTimeArgumentSeconds(std::string_view text, std::int64_t nowUtcMs, std::string* why) {
    const auto ms = parseTimeArgument(text, nowUtcMs, why);
    if (!ms) return std::nullopt;
    // Flooring matters before the epoch, which a long span can reach: -1 ms gives second -1, where
    // plain division would give 0.
    return floorToSeconds(*ms);
}

std::string timeArgumentError(std::string_view option, std::string_view text, std::string_view why) {
    std::string message(option);
    message += " '";
    message += text;
    message += "': ";
    message += why;
    return message;
}

}  // namespace txw::timeargs
