// The set-point checks and the serial and network set-point frames.
#include "station/setpoints/setpoint_frame.h"

#include "station/core/numtext.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace txw {
namespace {

constexpr float kUnbounded = std::numeric_limits<float>::infinity();

// One numeric set-point: its allowed range with the message for leaving it, the message for a
// value below zero that the range lets through (none where the range excludes it), and how it
// is encoded.
struct FieldRule {
    std::string SetpointInput::*text;
    float low;
    float high;
    const char* rangeMessage;
    const char* negativeMessage;
    float scale;
    int bytes;
};

constexpr std::array<FieldRule, 4> kFieldRules{{
    {&SetpointInput::freq, 87.0f, 108.0f, kFrequencyRangeText, nullptr, 100.0f, 2},
    {&SetpointInput::forward, -kUnbounded, 9999.0f, kForwardMaxText, kForwardTargetText, 1.0f, 2},
    {&SetpointInput::reflect, -kUnbounded, 100.0f, kReflectMaxText, kReflectTargetText, 1.0f, 1},
    {&SetpointInput::temp, 40.0f, 50.0f, kTempProtectionText, nullptr, 1.0f, 1},
}};

// The panel's numbers are single precision; a number too large for it becomes an infinity,
// which every range refuses.
float toSingle(double number) {
    if (std::fabs(number) > std::numeric_limits<float>::max()) return number > 0 ? kUnbounded : -kUnbounded;
    return static_cast<float>(number);
}

// Appends the field's bytes, high byte first, or gives the message that refuses it.
std::optional<std::string> encodeField(const FieldRule& rule, const SetpointInput& input, std::string& frame) {
    const float value = toSingle(numberOfText(input.*rule.text));
    if (!(value >= rule.low && value <= rule.high)) return rule.rangeMessage;
    if (rule.negativeMessage && value < 0.0f) return rule.negativeMessage;
    const double whole = roundHalfEven(static_cast<double>(value * rule.scale));  // product in single precision too
    const double largest = std::ldexp(1.0, 8 * rule.bytes) - 1.0;
    if (!(whole >= 0.0 && whole <= largest)) return rule.rangeMessage;
    const auto number = static_cast<unsigned>(whole);
    for (int shift = 8 * (rule.bytes - 1); shift >= 0; shift -= 8) {
        frame += static_cast<char>((number >> shift) & 0xFFu);
    }
    return std::nullopt;
}

}  // namespace

std::variant<std::string, SetpointRefusal> buildSetpointFrame(const SetpointInput& input) {
    if (input.option != 0 && input.option != 1) return SetpointRefusal{kNoPowerOptionText};
    std::string frame = input.option == 0 ? "S1" : "S0";
    for (const FieldRule& rule : kFieldRules) {
        if (auto refusal = encodeField(rule, input, frame)) return SetpointRefusal{*refusal};
    }
    frame += '\r';
    return frame;
}

std::string networkSetpointFrame(const std::string& serialFrame) { return "=v91" + serialFrame.substr(1, 8) + '\n'; }

}  // namespace txw
