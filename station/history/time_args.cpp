#include "station/history/time_args.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace txw::history {
namespace {

// Reads exactly `count` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, int count, int& value) {
    if (pos + static_cast<std::size_t>(count) > text.size()) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(count);
    return true;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

std::optional<TypedTime> fail(std::string* why, const char* text) {
    if (why) *why = text;
    return std::nullopt;
}

}  // namespace

std::optional<TypedTime> parseTypedTime(std::string_view text, std::string* why) {
    TypedTime t;
    std::size_t pos = 0;
    if (!digits(text, pos, 4, t.year) || pos >= text.size() || text[pos++] != '-' || !digits(text, pos, 2, t.month) ||
        pos >= text.size() || text[pos++] != '-' || !digits(text, pos, 2, t.day))
        return fail(why, "expected a date as YYYY-MM-DD");
    if (t.year < 1970 || t.year > 9999) return fail(why, "the year must lie from 1970 to 9999");
    if (t.month < 1 || t.month > 12) return fail(why, "the month must lie from 01 to 12");
    if (t.day < 1 || t.day > daysIn(t.year, t.month)) return fail(why, "the day does not exist in that month");
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
        ++pos;
        if (!digits(text, pos, 2, t.hour) || pos >= text.size() || text[pos++] != ':' ||
            !digits(text, pos, 2, t.minute))
            return fail(why, "expected a time as HH:MM or HH:MM:SS");
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!digits(text, pos, 2, t.second)) return fail(why, "expected two digits of seconds");
            if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
                ++pos;
                int fraction = 0, places = 0;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    if (places < 3) fraction = fraction * 10 + (text[pos] - '0'), ++places;
                    ++pos;
                }
                if (places == 0) return fail(why, "expected digits after the decimal sign");
                while (places < 3) fraction *= 10, ++places;
                t.millisecond = fraction;
            }
        }
        if (t.hour > 23) return fail(why, "the hour must lie from 00 to 23");
        if (t.minute > 59) return fail(why, "the minute must lie from 00 to 59");
        if (t.second > 59) return fail(why, "the second must lie from 00 to 59");
    }
    if (pos < text.size()) {
        const char sign = text[pos];
        if (sign == 'Z' || sign == 'z') {
            ++pos;
            t.hasOffset = true;
        } else if (sign == '+' || sign == '-') {
            ++pos;
            int hours = 0, minutes = 0;
            if (!digits(text, pos, 2, hours)) return fail(why, "expected an offset as +HH:MM");
            if (pos < text.size() && text[pos] == ':') ++pos;
            if (pos < text.size() && !digits(text, pos, 2, minutes)) return fail(why, "expected an offset as +HH:MM");
            if (hours > 18 || minutes > 59) return fail(why, "the offset must lie within 18 hours");
            t.hasOffset = true;
            t.offsetSeconds = (sign == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
        }
        if (pos != text.size()) return fail(why, "unexpected text after the time");
    }
    return t;
}

std::int64_t toUtcSeconds(const TypedTime& t) {
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, t.second, t.millisecond);
    const QDateTime when =
        t.hasOffset ? QDateTime(date, time, QTimeZone(t.offsetSeconds)) : QDateTime(date, time, Qt::LocalTime);
    return when.toSecsSinceEpoch();
}

std::optional<std::int64_t> parseStep(std::string_view text) {
    if (text == "1s") return 1;
    if (text == "1m") return 60;
    if (text == "1h") return 3600;
    return std::nullopt;
}

}  // namespace txw::history
