// The transmitter's wire formats: building what it sends and reading what the station sends it.
#include "protocol.h"

#include <algorithm>
#include <cstdio>

namespace txsim {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

void putWord(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
}

// Going through an unsigned byte matters where char is signed: 0x8E would otherwise turn negative
// and spill ones into the high byte of a word or into the hex print.
std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// High byte first: 0x26 0x8E gives 38 * 256 + 142 = 9870. Both bytes must exist; the length is the
// caller's to check.
std::uint16_t wordAt(std::string_view s, std::size_t i) {
    return static_cast<std::uint16_t>(byteAt(s, i) << 8 | byteAt(s, i + 1));
}

// A number of `width` digits with leading zeros, held at the largest such number when too wide.
std::string padded(unsigned value, int width) {
    // Ends up as 10 to the power of the width, so with width 3 a value of 1234 is held at 999.
    unsigned most = 1;
    for (int i = 0; i < width; ++i) most *= 10;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*u", width, std::min(value, most - 1));
    return buf;
}

// A frequency in 10 kHz steps as MHz with two decimals, placed by integer arithmetic so that no
// rounding can creep in.
std::string megahertz(unsigned steps) {
    // 9870 gives "98.70"; the padded remainder keeps 10005 from reading "100.5" instead of
    // "100.05".
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%02u", steps / 100, steps % 100);
    return buf;
}

// Bytes 1 to 8 of the serial set-point frame: power, frequency, forward, reflect, temp, CR.
std::optional<Setpoints> decodeSetpointBody(std::string_view body) {
    // Power is the character '0' or '1', not a binary 0 or 1 as in the telemetry frame. The caller
    // must pass eight bytes, as index 7 is read unchecked; the numbers are taken without a range
    // check.
    const char power = body[0];
    if ((power != '0' && power != '1') || body[7] != kCR) return std::nullopt;
    return Setpoints{power == '1', wordAt(body, 1), wordAt(body, 3), byteAt(body, 5), byteAt(body, 6)};
}

}  // namespace

std::string encodeTelemetryFrame(const Readings& r) {
    std::string out;
    out.reserve(kTelemetryFrameSize);
    putWord(out, r.id);
    out.push_back(r.onAir ? 1 : 0);
    putWord(out, r.freq);
    out.push_back(r.locked ? 1 : 0);
    // The order here is the wire layout. These eight words fill bytes 6 to 21, which leaves the
    // last two of the 24 for CR LF.
    for (std::uint16_t v : {r.forward, r.reflect, r.temp, r.volt, r.current, r.mod, r.left, r.right}) putWord(out, v);
    out.push_back(kCR);
    out.push_back(kLF);
    return out;
}

std::string encodeStatusReply(const Readings& r) {
    // The widths add up to 37 and the eleven blanks between them make 48. A forward reading of
    // 10000 goes out as 9999.
    const std::pair<unsigned, int> groups[] = {
        {r.id, 5},      {r.onAir ? 1u : 0u, 1},
        {r.freq, 5},    {r.locked ? 1u : 0u, 1},
        {r.forward, 4}, {r.reflect, 3},
        {r.temp, 3},    {r.volt, 3},
        {r.current, 3}, {r.mod, 3},
        {r.left, 3},    {r.right, 3},
    };
    std::string out;
    out.reserve(kStatusReplySize);
    for (const auto& [value, width] : groups) {
        if (!out.empty()) out.push_back(' ');
        out += padded(value, width);
    }
    return out;
}

std::optional<Setpoints> decodeSerialSetpoints(std::string_view bytes) {
    // The size is tested first, so an empty input never reaches bytes[0].
    if (bytes.size() != kSerialSetpointSize || bytes[0] != 'S') return std::nullopt;
    return decodeSetpointBody(bytes.substr(1));
}

std::optional<Setpoints> decodeNetworkSetpoints(std::string_view bytes) {
    // Four marker bytes, eight of body and the LF make 13. The size test must stay in front,
    // because back() on an empty view is undefined.
    if (bytes.size() != kNetworkSetpointSize || !bytes.starts_with("=v91") || bytes.back() != kLF) return std::nullopt;
    return decodeSetpointBody(bytes.substr(4, 8));
}

std::optional<StatusRequest> decodeStatusRequest(std::string_view bytes) {
    // substr(9) throws on a view shorter than nine bytes, so the size test has to come first.
    if (bytes.size() != kStatusRequestSize || !bytes.starts_with("=vS") || bytes.substr(9) != "\r\n     ")
        return std::nullopt;
    StatusRequest req;
    for (std::size_t i = 0; i < req.ip.size(); ++i) req.ip[i] = byteAt(bytes, 3 + i);
    req.port = wordAt(bytes, 7);
    return req;
}

// The caller must pass at least two bytes; 0x01 0x02 gives 258.
std::uint16_t decodeAddress(std::string_view twoBytes) { return wordAt(twoBytes, 0); }

namespace {

std::string format(const Setpoints& s) {
    return "setpoints power=" + std::string(s.powerOn ? "ON" : "OFF") + " freq=" + megahertz(s.freq) +
           " forward=" + std::to_string(s.forward) + " reflect=" + std::to_string(s.reflect) +
           " temp=" + std::to_string(s.temp);
}

std::string format(const AddressFrame& a) { return "address " + std::to_string(a.address); }

std::string format(const StatusRequest& req) {
    return "status " + std::to_string(req.ip[0]) + '.' + std::to_string(req.ip[1]) + '.' + std::to_string(req.ip[2]) +
           '.' + std::to_string(req.ip[3]) + ':' + std::to_string(req.port);
}

std::string format(const Junk& junk) {
    const std::string_view bytes = junk.bytes;
    constexpr std::size_t kShown = 32;
    std::string out = "junk " + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte:" : " bytes:");
    // Exactly a blank, two digits and the terminating zero.
    char hex[4];
    for (std::size_t i = 0; i < std::min(bytes.size(), kShown); ++i) {
        std::snprintf(hex, sizeof hex, " %02x", byteAt(bytes, i));
        out += hex;
    }
    // The count in front is the full one: 40 bytes print as "40 bytes:", 32 of them in hex, then
    // the dots.
    if (bytes.size() > kShown) out += " ...";
    return out;
}

}  // namespace

std::string describe(const Command& command) {
    // Overload resolution picks the text for the type held, so a new Command alternative needs its
    // own format() to compile.
    return std::visit([](const auto& c) { return format(c); }, command);
}

void flushJunk(std::string& junk, std::vector<Command>& out) {
    if (junk.empty()) return;
    out.emplace_back(Junk{std::move(junk)});
    // A moved-from string has unspecified contents; clearing it lets the caller go on collecting
    // in the same one.
    junk.clear();
}

}  // namespace txsim
