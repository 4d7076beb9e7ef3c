// The latest transmitter readings, as display-ready texts and flags. Written by the serial
// intake and the TCP status replies; read by the display, the watchdog and the status log.
#pragma once

#include <string>

namespace txw {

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
};

}  // namespace txw
