// The text form of a property bag, as a stored layout keeps each instance's
// properties: one "Key = value" line per entry, texts quoted, integers plain.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>

#include "ascii_text.h"
#include "ctlhost/host_error.h"
#include "ctlhost/property_bag.h"

namespace ctlhost {
namespace {

// Turns a property bag into lines of text and reads such text back. toText checks each key, then
// escapes texts or prints integers in decimal. fromText cuts its input at newlines and gives each
// line to parsedLine, which splits off the key and leaves the rest to valueOf. The parsing helpers
// throw LineError, which fromText turns into HostError 380 with the line number. Writing and
// reading share isKey, so a key the reader would refuse is never written. The text carries no
// integer width: a 16-bit value comes back as 32-bit.
bool isKeyChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isKey(std::string_view key) {
    if (key.empty() || (key.front() >= '0' && key.front() <= '9')) return false;
    for (char c : key)
        if (!isKeyChar(c)) return false;
    return true;
}

// A raw newline would split the entry in two when fromText cuts the text into lines, hence the
// escapes. Bytes from 0x80 up pass unchanged, so UTF-8 text survives.
void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        // Where plain char is signed, a byte such as 0xC3 is negative and would pass the test for
        // control characters below.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                // Backslash, x, two digits and the terminating zero: byte 7 becomes \x07.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                out += hex;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// A parse failure on one line; fromText adds the line number.
struct LineError {
    std::string reason;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the escape after a backslash at s[i]; advances i past it.
char unescaped(std::string_view s, std::size_t& i) {
    if (i >= s.size()) throw LineError{"unterminated text"};
    char c = s[i++];
    switch (c) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'x': {
        // A digit missing at the end of the value counts as -1, like a wrong one. For 1F the
        // result is 1 * 16 + 15 = 31.
        int hi = i < s.size() ? hexDigit(s[i]) : -1;
        int lo = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0) throw LineError{"\\x needs two hex digits"};
        i += 2;
        return static_cast<char>(hi * 16 + lo);
    }
    default:
        throw LineError{std::string("unknown escape \\") + c};
    }
}

std::string quotedText(std::string_view value) {
    std::string text;
    std::size_t i = 1;  // past the opening quote
    for (;;) {
        if (i >= value.size()) throw LineError{"unterminated text"};
        char c = value[i++];
        if (c == '"') break;
        // unescaped moves i past the whole escape, so an escaped quote never reaches the
        // closing-quote test.
        text += c == '\\' ? unescaped(value, i) : c;
    }
    if (!detail::trimmed(value.substr(i)).empty()) throw LineError{"text after the closing quote"};
    return text;
}

// The value must not be empty, because front() is read at once; valueOf checks that first.
std::int32_t integer(std::string_view value) {
    bool negative = value.front() == '-';
    std::string_view digits = (negative || value.front() == '+') ? value.substr(1) : value;
    // from_chars takes a minus sign itself and stops at the first non-digit, so without this test
    // "--5" would pass as 5 and "12ab" as 12.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw LineError{"not a quoted text or an integer"};
    // 64 bits leave room for 2147483648, which is valid only once negated. Longer numbers that
    // overflow even this are reported through parsed.ec.
    std::int64_t magnitude = 0;
    auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    std::int64_t n = negative ? -magnitude : magnitude;
    if (parsed.ec != std::errc() || n < std::numeric_limits<std::int32_t>::min() ||
        n > std::numeric_limits<std::int32_t>::max())
        throw LineError{"integer out of range"};
    return static_cast<std::int32_t>(n);
}

PropValue valueOf(std::string_view value) {
    if (value.empty()) throw LineError{"missing value"};
    if (value.front() == '"') return quotedText(value);
    return integer(value);
}

std::optional<std::pair<std::string, PropValue>> parsedLine(std::string_view line) {
    std::string_view body = detail::trimmed(line);
    if (body.empty() || body.front() == '#') return std::nullopt;
    // The first equals sign divides the line, so a quoted text may contain more of them.
    auto eq = body.find('=');
    if (eq == std::string_view::npos) throw LineError{"missing '='"};
    std::string_view key = detail::trimmed(body.substr(0, eq));
    if (!isKey(key)) throw LineError{"invalid key '" + std::string(key) + "'"};
    return std::pair{std::string(key), valueOf(detail::trimmed(body.substr(eq + 1)))};
}

}  // namespace

std::string PropertyBag::toText() const {
    std::string out;
    for (const auto& [key, value] : entries_) {
        if (!isKey(key)) throw HostError(380, "Invalid property name: " + key);
        out += key;
        out += " = ";
        if (auto text = std::get_if<std::string>(&value))
            appendQuoted(out, *text);
        else
            out += std::to_string(std::holds_alternative<std::int16_t>(value) ? std::get<std::int16_t>(value)
                                                                              : std::get<std::int32_t>(value));
        out += '\n';
    }
    return out;
}

PropertyBag PropertyBag::fromText(std::string_view text) {
    PropertyBag bag;
    int lineNo = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the number in an error matches the line in the
        // text.
        ++lineNo;
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A final newline leaves nothing to read, and a last line without one is still parsed.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        try {
            auto entry = parsedLine(line);
            if (!entry) continue;
            if (bag.contains(entry->first)) throw LineError{"duplicate key '" + entry->first + "'"};
            bag.entries_.push_back(std::move(*entry));
        } catch (const LineError& e) {
            throw HostError(380, "Invalid property value at line " + std::to_string(lineNo) + ": " + e.reason);
        }
    }
    return bag;
}

}  // namespace ctlhost
