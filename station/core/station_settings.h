// The working copies of the station's connection settings and stored set-points, the keys
// they come from with their defaults, and the conversions from a stored text to a working value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace txw {

// The switches keep the stored numbers as they are (0..255): the station polls and reads its
// serial line only for a switch of exactly 1; the set command's choice of link reads the numbers.
struct StationSettings {
    std::string tcpHost;            // "IP"
    std::string tcpPort;            // "PORT"
    std::string serialPortText;     // "Comm Port": serial port number as decimal text
    std::uint8_t serialSwitch = 0;  // "CommON"
    std::uint8_t tcpSwitch = 0;     // "TCPON"
    std::uint8_t ddnsSwitch = 0;    // "DDNSON"
    std::string ddnsHost;           // "DDNS_URL"
    std::string ddnsPort;           // "DDNS_PORT"
    std::int16_t vSetPower = 0;

    bool serialLineOn() const { return serialSwitch == 1; }
    bool tcpPollOn() const { return tcpSwitch == 1; }
    bool ddnsPollOn() const { return ddnsSwitch == 1; }
};

inline constexpr std::string_view kSettingSection = "Setting";

struct SettingKey {
    std::string_view key;
    std::string_view defaultText;
};

// Every key of the "Setting" section, in the order the settings load reads them.
inline constexpr std::array<SettingKey, 13> kSettingKeys{{
    {"CommON", "0"},
    {"TCPON", "0"},
    {"DDNSON", "0"},
    {"IP", "0.0.0.0"},
    {"PORT", "0"},
    {"DDNS_URL", "0.0.0.0"},
    {"DDNS_PORT", "0"},
    {"Comm Port", ""},
    {"SETPOWER", "0"},
    {"SETFREQ", "100.00"},
    {"SETPOWERT", "5.0"},
    {"SETREFLECTT", "5.0"},
    {"SETTEMPT", "45"},
}};

// The default text of a key of kSettingKeys; an unknown key gives an empty text.
std::string_view settingDefault(std::string_view key);

// A link switch ("CommON", "TCPON", "DDNSON"): the text's number rounded half-even; outside
// 0..255 raises StationError(6, "Overflow"). Only the value 1 means the link is used.
std::uint8_t convertSwitch(std::string_view stored);

// "Comm Port" as working text: the text's number written back as plain decimal text, the
// shortest that reads back as the same number ("3" -> "3", "" -> "0", "COM2" -> "0",
// "2.50" -> "2.5", "-0" -> "0"). A number too long for a double raises StationError(6).
std::string convertCommPortText(std::string_view stored);

// "Comm Port" as the number handed to the serial port: rounded to a signed 16-bit integer.
std::int16_t commPortNumber(std::string_view stored);

// "SETPOWER": rounded to a signed 16-bit integer; 1 selects "ON", anything else "OFF".
std::int16_t convertSetPower(std::string_view stored);

}  // namespace txw
