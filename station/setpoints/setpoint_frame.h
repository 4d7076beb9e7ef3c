// The set-point frames of the transmitter protocol: the checks the operator's set-points must
// pass and their encoding into the 9-byte serial frame, and the network frame made from it.
//
// Serial frame: "S", "1" (ON) or "0" (OFF), frequency x 100 (16 bit), forward power target
// (16 bit), reflected power target (8 bit), temperature protection (8 bit), CR. Two-byte
// numbers go high byte first; each char of the std::string carries one byte.
#pragma once

#include <string>
#include <variant>

namespace txw {

// The set-point panel as the operator left it: the selected power option button and the
// texts of the boxes Text2 (frequency), Text3 (forward), Text5 (reflected), Text6 (temperature).
struct SetpointInput {
    int option = -1;  // Option1 index: 0 = "ON" selected, 1 = "OFF" selected, -1 = none
    std::string freq;
    std::string forward;
    std::string reflect;
    std::string temp;
};

// The message of the first check that failed; nothing may be sent or stored after it.
struct SetpointRefusal {
    std::string message;
    bool operator==(const SetpointRefusal&) const = default;
};

inline constexpr const char* kNoPowerOptionText = "Please Select Power Option!";
inline constexpr const char* kFrequencyRangeText = "ความถี่ไม่ถูกต้อง";
inline constexpr const char* kForwardMaxText = "กำลังส่งเกิน [MAX 9999 W]";
// A target below zero has no encoding in the frame, so it is refused right after the check of
// its own field, before the later fields are looked at.
inline constexpr const char* kForwardTargetText = "FORWARD TARGET [0 - 9999 W]";
inline constexpr const char* kReflectMaxText = "REFLECT เกิน [MAX 100 W]";
inline constexpr const char* kReflectTargetText = "REFLECT TARGET [0 - 100 W]";
inline constexpr const char* kTempProtectionText = "TEMP PROTECTION [40 - 50 C]";

// Checks in order (power option, frequency 87..108, forward <= 9999 then >= 0, reflected
// <= 100 then >= 0, temperature 40..50), numbers taken in single precision from the start of
// each text; the first failure gives its message. A rounded value that would not fit its
// byte(s) is refused with its field's message, never wrapped.
std::variant<std::string, SetpointRefusal> buildSetpointFrame(const SetpointInput& input);

// The 13-byte network frame: "=v91", bytes 1 to 8 of the 9-byte serial frame, LF.
std::string networkSetpointFrame(const std::string& serialFrame);

}  // namespace txw
