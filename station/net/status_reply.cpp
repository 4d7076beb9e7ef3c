// The decode of a TCP status reply into TxStatus.
#include "station/net/status_reply.h"

#include "station/core/numtext.h"
#include "station/core/status_log.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace txw {
namespace {

// Characters `from` to `to` (counting from 1), empty where the text has ended.
std::string_view columns(std::string_view text, std::size_t from, std::size_t to) {
    if (from > text.size()) return {};
    return text.substr(from - 1, to - from + 1);
}

// The number of the columns divided by 10^decimals, written with exactly that many decimals.
// Whole raw values come out exact (raw 9870 with two decimals is "98.70"). A value that
// rounds to zero is written without a sign.
std::string scaled(std::string_view field, int decimals) {
    double value = numberOfText(field) / std::pow(10.0, decimals);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    if (result.front() == '-' && result.find_first_not_of("-0.") == std::string::npos) result.erase(0, 1);
    return result;
}

// The number of the columns rounded to a whole number, with at least `digits` digits.
std::string whole(std::string_view field, int digits) {
    const double value = roundHalfEven(numberOfText(field));
    char text[64];
    std::snprintf(text, sizeof text, "%0*.0f", digits + (value < 0 ? 1 : 0), value == 0 ? 0.0 : value);
    return text;
}

bool isOne(std::string_view field) { return field == "1"; }

// The number of the columns as a whole number in the reading's own units, held in 32 bits.
std::int32_t rawOf(std::string_view field) {
    const double value = roundHalfEven(numberOfText(field));
    if (!(value > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    if (!(value < 2147483647.0)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace

void decodeStatusReply(std::string_view text, TxStatus& status) {
    status.idText = whole(columns(text, 1, 5), 5);
    status.onAir = isOne(columns(text, 7, 7));
    status.frequencyText = scaled(columns(text, 9, 13), 2);
    status.frequencyLocked = isOne(columns(text, 15, 15));
    status.forwardText = scaled(columns(text, 17, 20), 1);
    status.reflectedText = scaled(columns(text, 22, 24), 1);
    status.temperatureText = scaled(columns(text, 26, 28), 1);
    status.voltageText = scaled(columns(text, 30, 32), 1);
    status.currentText = scaled(columns(text, 34, 36), 1);
    status.modulationText = whole(columns(text, 38, 40), 1);
    status.audioLeftText = whole(columns(text, 42, 44), 1);
    status.audioRightText = whole(columns(text, 46, 48), 1);
    TxReadings& raw = status.raw;
    raw.id = rawOf(columns(text, 1, 5));
    raw.freq = rawOf(columns(text, 9, 13));
    raw.forward = rawOf(columns(text, 17, 20));
    raw.reflect = rawOf(columns(text, 22, 24));
    raw.temp = rawOf(columns(text, 26, 28));
    raw.volt = rawOf(columns(text, 30, 32));
    raw.current = rawOf(columns(text, 34, 36));
    raw.mod = rawOf(columns(text, 38, 40));
    raw.audioLeft = rawOf(columns(text, 42, 44));
    raw.audioRight = rawOf(columns(text, 46, 48));
    raw.valid = true;
    raw.idValid = true;
}

void takeStatusReply(std::string_view text, TxStatus& status, const QString& messageLogPath,
                     const std::function<void()>& show) {
    decodeStatusReply(text, status);
    show();
    appendMessageLog(messageLogPath, text);
}

}  // namespace txw
