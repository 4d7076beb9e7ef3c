/*
 * Turns history records into CSV and JSON text. eachValue() walks the readings in index order and
 * hands each minimum, mean and maximum to a callback, so both formats share one rounding and one
 * set of decimals. csvHeader() runs through the same order by itself, so a change to the order or
 * the parts must be made in both places.
 */
#include "station/history/export_format.h"

#include <QDateTime>
#include <cstdio>
#include <cstdlib>

namespace txw::history {

std::string csvHeader() {
    std::string line = "time";
    for (int i = 0; i < kReadingCount; ++i)
        for (const char* part : {"_min", "_mean", "_max"}) {
            line += ',';
            line += readingName(i);
            line += part;
        }
    line += ",frames";
    return line;
}

std::string formatScaled(std::int64_t value, int decimals) {
    const bool negative = value < 0;
    // Negating as unsigned keeps the lowest 64-bit value from overflowing.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (decimals > 0) {
        // Pads so that a digit stands before the point: -5 with one decimal gives "05", then
        // "0.5", then "-0.5".
        if (digits.size() <= static_cast<std::size_t>(decimals))
            digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

std::int64_t roundedMean(std::int64_t sum, std::int64_t count) {
    std::int64_t q = floorDiv(sum, count);
    const std::int64_t r = sum - q * count;  // 0 <= r < count
    // A tie goes to the even neighbour: 5/2 has q = 2, r = 1 and stays 2; 7/2 has q = 3 and
    // becomes 4. Comparing with 0 also catches a negative odd q, whose remainder is -1.
    if (2 * r > count || (2 * r == count && (q % 2 != 0))) ++q;
    return q;
}

std::string isoLocal(std::int64_t utcSeconds) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime);
    const int offset = local.offsetFromUtc();
    // The sign is printed apart, so the magnitude is split: -12600 s gives 3 and 30, "-03:30".
    const int magnitude = std::abs(offset);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toStdString() + zone;
}

namespace {

template <typename Emit>
void eachValue(const Record& record, Emit put) {
    for (int i = 0; i < kReadingCount; ++i) {
        const int d = readingDecimals(i);
        const Stat& s = record.stats[i];
        put(i, "_min", formatScaled(s.min, d));
        // The frame count is the divisor, so the record must hold at least one frame.
        put(i, "_mean", formatScaled(roundedMean(s.sum, record.frames), d));
        put(i, "_max", formatScaled(s.max, d));
    }
}

}  // namespace

std::string csvRow(const Record& record) {
    std::string line = isoLocal(record.start);
    eachValue(record, [&line](int, const char*, const std::string& value) {
        line += ',';
        line += value;
    });
    line += ',';
    line += std::to_string(record.frames);
    return line;
}

std::string jsonObject(const Record& record) {
    std::string text = "{\"time\":\"" + isoLocal(record.start) + "\"";
    eachValue(record, [&text](int reading, const char* part, const std::string& value) {
        text += ",\"";
        text += readingName(reading);
        text += part;
        text += "\":";
        text += value;
    });
    text += ",\"frames\":" + std::to_string(record.frames) + "}";
    return text;
}

}  // namespace txw::history
