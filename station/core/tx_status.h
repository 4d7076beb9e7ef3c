// The latest transmitter readings, as display-ready texts and flags. Written by the serial
// intake and the TCP status replies; read by the display, the watchdog and the status log.
#pragma once

#include <cstdint>
#include <string>

namespace txw {

// Where an update of the readings came from.
enum class UpdateSource { Serial, Tcp, Watchdog };

// The readings as the whole numbers the telemetry carries, in its own units: frequency in
// 10 kHz (9870 = 98.70 MHz), powers, temperature, voltage and current in tenths, modulation
// and audio levels as they are. `valid` is false while the readings are blanked; `idValid` says
// that a frame since then carried a valid identifier (a serial frame's may be out of range).
struct TxReadings {
    bool valid = false;
    std::int32_t id = 0;
    std::int32_t freq = 0;
    std::int32_t forward = 0;
    std::int32_t reflect = 0;
    std::int32_t temp = 0;
    std::int32_t volt = 0;
    std::int32_t current = 0;
    std::int32_t mod = 0;
    std::int32_t audioLeft = 0;
    std::int32_t audioRight = 0;
    bool idValid = false;
};

// The readings as the display shows them. The station's intake flags (a frame since the last
// watchdog tick, the status log due) are the Station's own and not part of them.
struct TxStatus {
    std::string idText;           // "00000" pattern
    std::string frequencyText;    // MHz, two decimals
    std::string forwardText;      // W, one decimal
    std::string reflectedText;    // W, one decimal
    std::string temperatureText;  // degrees C, one decimal
    std::string voltageText;      // V, one decimal
    std::string currentText;      // A, one decimal
    std::string modulationText;   // percent, whole number
    std::string audioLeftText;    // whole number
    std::string audioRightText;   // whole number
    bool onAir = false;
    bool frequencyLocked = false;
    TxReadings raw;  // the same readings as whole numbers
};

}  // namespace txw
