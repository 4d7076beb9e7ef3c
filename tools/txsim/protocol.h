// The transmitter's side of the wire: the telemetry frame it sends every second, the text reply
// its network peer gives to a status request, and the commands the station sends it (set-points,
// a new address, the status request). Plain byte work, no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace txsim {

// Readings in the units the wire carries them: frequency in 10 kHz steps, powers, temperature,
// voltage and current in tenths.
struct Readings {
    std::uint16_t id = 0;
    bool onAir = false;
    std::uint16_t freq = 0;
    bool locked = false;
    std::uint16_t forward = 0;
    std::uint16_t reflect = 0;
    std::uint16_t temp = 0;
    std::uint16_t volt = 0;
    std::uint16_t current = 0;
    std::uint16_t mod = 0;
    std::uint16_t left = 0;
    std::uint16_t right = 0;
    bool operator==(const Readings&) const = default;
};

// Set-points as the set-point frames carry them: frequency in 10 kHz steps, powers in W,
// temperature protection in degrees C.
struct Setpoints {
    bool powerOn = false;
    std::uint16_t freq = 0;
    std::uint16_t forward = 0;
    std::uint8_t reflect = 0;
    std::uint8_t temp = 0;
    bool operator==(const Setpoints&) const = default;
};

// What a status request carries after "=vS": the installation's IPv4 address and number.
struct StatusRequest {
    std::array<std::uint8_t, 4> ip{};
    std::uint16_t port = 0;
    bool operator==(const StatusRequest&) const = default;
};

inline constexpr std::size_t kTelemetryFrameSize = 24;
inline constexpr std::size_t kStatusReplySize = 48;
inline constexpr std::size_t kSerialSetpointSize = 9;
inline constexpr std::size_t kNetworkSetpointSize = 13;
inline constexpr std::size_t kAddressFrameSize = 2;
inline constexpr std::size_t kStatusRequestSize = 16;

// The 24-byte telemetry frame, two-byte values high byte first, ending CR LF.
std::string encodeTelemetryFrame(const Readings& r);

// The 48-character reply: zero-padded groups of 5,1,5,1,4,3,3,3,3,3,3,3 characters, a blank after
// each but the last. A value too wide for its group is shown as the group's largest number, so
// the groups never shift.
std::string encodeStatusReply(const Readings& r);

// The serial set-point frame "S" P F F W W R T CR; nullopt unless the bytes are exactly one.
std::optional<Setpoints> decodeSerialSetpoints(std::string_view bytes);
// The network set-point frame "=v91" P F F W W R T CR LF.
std::optional<Setpoints> decodeNetworkSetpoints(std::string_view bytes);
// The 16-byte status request "=vS" a.b.c.d port CR LF and five blanks.
std::optional<StatusRequest> decodeStatusRequest(std::string_view bytes);
// The two-byte address frame, high byte first.
std::uint16_t decodeAddress(std::string_view twoBytes);

struct AddressFrame {
    std::uint16_t address = 0;
    bool operator==(const AddressFrame&) const = default;
};

// Bytes that make no command; kept so that they can be shown.
struct Junk {
    std::string bytes;
    bool operator==(const Junk&) const = default;
};

// One thing the station sent, as the command splitters hand it on.
using Command = std::variant<Setpoints, AddressFrame, StatusRequest, Junk>;

// The one line the simulator prints for a command, for instance
// "setpoints power=ON freq=98.70 forward=1000 reflect=100 temp=50" or "address 258".
std::string describe(const Command& command);

// Hands collected junk on as one command, if there is any, and empties it.
void flushJunk(std::string& junk, std::vector<Command>& out);

}  // namespace txsim
