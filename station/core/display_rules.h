// What the status display puts on the main window for a given TxStatus: the panel texts,
// the audio level bars, the alarm colours and whether an alarm brings the window back.
// The no-data patterns that stand in for the readings when there is no telemetry live here too.
#pragma once

#include "station/core/tx_status.h"

#include <cstdint>
#include <string>

namespace txw {

// Colours of a readout, the values of the readout control's DigitColor.
inline constexpr int kDigitGreen = 1;
inline constexpr int kDigitRed = 2;

// Temperature above which the temperature readout turns red and the window comes back.
inline constexpr double kTemperatureAlarm = 45.0;
// Share of the forward power above which reflected power is an alarm.
inline constexpr double kReflectAlarmShare = 0.06;

// The 13-character level bar of an audio panel: 0 bars up to level 10, then level / 10 + 1,
// at most 12. The colon always stands in the eleventh position.
std::string fncAudioBar(std::int16_t level);

// Puts the no-data patterns into the readings, clears the on-air and lock flags and marks the
// whole values (and the identifier) not valid.
void subBlankStatus(TxStatus& status);

// Everything subShowStatus puts on the screen: the window computes it from the readings.
struct StatusView {
    std::string idText;                  // OsenXPLabel1
    std::string panelText[11];           // index 1..10: SegPanel1..SegPanel10; index 0 unused
    int temperatureColor = kDigitGreen;  // SegPanel2
    int reflectColor = kDigitGreen;      // SegPanel5
    bool frequencyLocked = false;        // LED3
    bool onAir = false;                  // LED2
    bool raiseWindow = false;            // unlocked, off air, or an alarm colour
};

// The alarm rules read the numbers back from the display texts, so a no-data pattern counts
// as 0. Audio texts are rounded half-even; levels beyond the 16-bit range count as its ends.
StatusView computeStatusView(const TxStatus& status);

}  // namespace txw
