// The installation constants of the status request, read from the settings store.
#include "station/setpoints/install_constants.h"

#include "station/core/settings_store.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace txw {
namespace {

const QString kGroup = QStringLiteral("Install");
const QString kAddressKey = QStringLiteral("ReportAddress");
const QString kPortKey = QStringLiteral("ReportPort");

// A whole number written with 1 to `maxDigits` decimal digits and nothing else.
std::optional<unsigned> wholeNumber(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::array<std::uint8_t, 4>> dottedQuad(std::string_view text) {
    std::array<std::uint8_t, 4> octets{};
    for (std::size_t i = 0; i < octets.size(); ++i) {
        const std::size_t dot = i + 1 < octets.size() ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const auto octet = wholeNumber(text.substr(0, dot), 3);
        if (!octet || *octet > 255) return std::nullopt;
        octets[i] = static_cast<std::uint8_t>(*octet);
        text.remove_prefix(std::min(dot + 1, text.size()));
    }
    return octets;
}

bool isPrivate(const std::array<std::uint8_t, 4>& a) {
    return a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168);
}

std::optional<std::array<std::uint8_t, 4>> privateAddress(std::string_view text) {
    const auto octets = dottedQuad(text);
    if (octets && isPrivate(*octets)) return octets;
    return std::nullopt;
}

std::optional<std::uint16_t> portNumber(std::string_view text) {
    const auto number = wholeNumber(text, 5);
    if (number && *number <= 65535) return static_cast<std::uint16_t>(*number);
    return std::nullopt;
}

// A stored value as the warning quotes it: control characters (a line break in a hand-edited
// file, a terminal escape) written as \xNN, so that the warning stays one line of plain text.
std::string quoted(std::string_view stored) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : stored) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        } else {
            text += c;
        }
    }
    return text;
}

// The stored value converted by `convert`, or the default with a warning when it does not
// qualify; a missing key is no reason to warn.
template <typename Convert>
auto readConstant(const SettingsStore& store, const QString& key, const char* fallback, const char* expected,
                  Convert convert, std::ostream& warnings) {
    const QString stored = store.read(kGroup, key, QStringLiteral("0"));
    // The store gives the default for a missing key: two different defaults tell absence apart.
    const bool present = stored != QStringLiteral("0") || store.read(kGroup, key, QString()) == stored;
    if (present) {
        if (auto value = convert(stored.toStdString())) return *value;
        warnings << "Settings " << kGroup.toStdString() << '/' << key.toStdString() << ": \""
                 << quoted(stored.toStdString()) << "\" is not " << expected << "; using " << fallback << '\n';
    }
    return *convert(fallback);
}

}  // namespace

InstallConstants readInstallConstants(const SettingsStore& store, std::ostream& warnings) {
    InstallConstants constants;
    constants.address = readConstant(store, kAddressKey, kReportAddressDefault, "an IPv4 address of a private network",
                                     privateAddress, warnings);
    constants.port =
        readConstant(store, kPortKey, kReportPortDefault, "a whole number from 0 to 65535", portNumber, warnings);
    return constants;
}

}  // namespace txw
