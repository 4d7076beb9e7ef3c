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
// and audio levels as they are. `valid` is false while the readings are blanked.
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
};

struct TxStatus {
    std::string vID;          // "00000" pattern
    std::string vFreq;        // MHz, two decimals
    std::string vForward;     // W, one decimal
    std::string vReflect;     // W, one decimal
    std::string vTemp;        // degrees C, one decimal
    std::string vVolt;        // V, one decimal
    std::string vCurrent;     // A, one decimal
    std::string vMod;         // percent, whole number
    std::string vAudioLeft;   // whole number
    std::string vAudioRight;  // whole number
    bool vOnAir = false;
    bool vFreqLock = false;
    bool vFrameSeen = false;   // a frame arrived since the last watchdog tick
    bool vLogPending = false;  // a serial frame arrived and the status log is due
    TxReadings raw;            // the same readings as whole numbers
};

}  // namespace txw
