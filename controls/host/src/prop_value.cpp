// Coercion of property values between text and the two integer widths.
#include "ctlhost/prop_value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "ascii_text.h"
#include "ctlhost/host_error.h"

namespace ctlhost {
namespace {

using detail::equalsNoCase;
using detail::trimmed;

// Unlike std::isdigit this ignores the locale and is safe for negative char values.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number: optional sign, digits, optional fraction. Nothing else
// (no exponent, no "inf"), so a stored text never turns into a surprising value.
std::optional<double> numberOf(std::string_view text) {
    // Outer whitespace is dropped here, but a space after the sign stops the digit scan, so "- 5"
    // gives no number.
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        // The sign is taken off by hand because std::from_chars does not accept a leading plus.
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and ""
    // fail.
    std::size_t i = 0, digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && isDigit(s[i]); ++i) ++digits;
    // Stopping short of the end means a foreign character: "12a" stops at i = 2 of 3 and is
    // refused.
    if (digits == 0 || i != s.size()) return std::nullopt;
    double value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);
    return negative ? -value : value;
}

// Common path of the integer conversions: 64 bits hold either stored width, so the range check can
// wait for narrowed. "2.5" gives 2, "3.5" gives 4.
std::int64_t wholeNumberOf(const PropValue& value) {
    if (auto i16 = std::get_if<std::int16_t>(&value)) return *i16;
    if (auto i32 = std::get_if<std::int32_t>(&value)) return *i32;
    auto number = numberOf(std::get<std::string>(value));
    if (!number) throw HostError(13, "Type mismatch");
    // nearbyint rounds in the default mode: to nearest, ties to even.
    double whole = std::nearbyint(*number);
    // Casting a double beyond the 64-bit range is undefined, so large values are refused before
    // the cast.
    if (std::fabs(whole) > 4e18) throw HostError(6, "Overflow");
    return static_cast<std::int64_t>(whole);
}

template <typename Int>
Int narrowed(std::int64_t v) {
    // The comparison runs in 64 bits, before any bits are lost: for 16 bits, 32767 passes and
    // 32768 throws.
    if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max()) throw HostError(6, "Overflow");
    return static_cast<Int>(v);
}

}  // namespace

std::int16_t toInt16(const PropValue& value) { return narrowed<std::int16_t>(wholeNumberOf(value)); }

std::int32_t toInt32(const PropValue& value) { return narrowed<std::int32_t>(wholeNumberOf(value)); }

std::int16_t toBool(const PropValue& value) {
    if (auto text = std::get_if<std::string>(&value)) {
        std::string_view word = trimmed(*text);
        if (equalsNoCase(word, "True")) return -1;
        if (equalsNoCase(word, "False")) return 0;
        auto number = numberOf(word);
        if (!number) throw HostError(13, "Type mismatch");
        // The number is tested unrounded, so the text "0.4" is True here, though toInt16 would
        // make it 0.
        return *number != 0 ? -1 : 0;
    }
    return wholeNumberOf(value) != 0 ? -1 : 0;
}

std::int16_t toBoolAsGiven(const PropValue& value) {
    if (auto text = std::get_if<std::string>(&value)) {
        std::string_view word = trimmed(*text);
        if (equalsNoCase(word, "True")) return -1;
        if (equalsNoCase(word, "False")) return 0;
    }
    // Other texts and numbers must fit 16 bits: 40000 throws Overflow here, while toBool gives -1
    // for it.
    return toInt16(value);
}

std::string toText(const PropValue& value) {
    if (auto text = std::get_if<std::string>(&value)) return *text;
    return std::to_string(wholeNumberOf(value));
}

bool sameName(std::string_view a, std::string_view b) { return equalsNoCase(a, b); }

}  // namespace ctlhost
