// The status display's rules: panel texts, level bars, alarm colours and the no-data patterns.
#include "station/core/display_rules.h"

#include "station/core/numtext.h"

#include <algorithm>
#include <limits>

namespace txw {
namespace {

// Integer division makes the count jump from 0 at level 10 to 2 at level 11, so a single bar never
// occurs. From level 110 upwards all 12 are lit.
int barCount(std::int16_t level) {
    if (level <= 10) return 0;
    return std::min(level / 10 + 1, 12);
}

// Level texts of a status reply may hold any number; beyond the 16-bit range the bar is
// simply empty or full.
std::int16_t levelOfText(const std::string& text) {
    const double level = roundHalfEven(numberOfText(text));
    constexpr double lowest = std::numeric_limits<std::int16_t>::min();
    constexpr double highest = std::numeric_limits<std::int16_t>::max();
    // The clamp has to come before the cast, since converting a double outside the 16-bit range is
    // undefined behaviour.
    return static_cast<std::int16_t>(std::clamp(level, lowest, highest));
}

int alarmColour(bool alarm) { return alarm ? kDigitRed : kDigitGreen; }

}  // namespace

std::string fncAudioBar(std::int16_t level) {
    const int count = barCount(level);
    // The first ten bars go left of the colon and are padded to ten characters; bars 11 and 12
    // follow it. A count of 3 gives three bars, seven blanks, the colon and two blanks.
    std::string bar(static_cast<std::size_t>(std::min(count, 10)), '|');
    bar.append(10 - bar.size(), ' ');
    bar += ':';
    bar += count >= 11 ? '|' : ' ';
    bar += count >= 12 ? '|' : ' ';
    return bar;
}

void subBlankStatus(TxStatus& status) {
    status.idText = "-----";
    status.frequencyText = "---.--";
    status.temperatureText = "---.-";
    status.forwardText = "----.-";
    status.reflectedText = "----.-";
    status.voltageText = "--.-";
    status.currentText = "--.-";
    status.modulationText = "---";
    status.audioLeftText = "---";
    status.audioRightText = "---";
    status.onAir = false;
    status.frequencyLocked = false;
    status.raw = TxReadings{};
}

StatusView computeStatusView(const TxStatus& status) {
    StatusView view;
    view.idText = status.idText;
    view.panelText[1] = status.frequencyText;
    view.panelText[2] = status.temperatureText;
    view.panelText[3] = status.modulationText;
    view.panelText[4] = status.forwardText;
    view.panelText[5] = status.reflectedText;
    view.panelText[6] = status.voltageText;
    view.panelText[7] = status.currentText;
    view.panelText[8] = fncAudioBar(levelOfText(status.modulationText));
    view.panelText[9] = fncAudioBar(levelOfText(status.audioLeftText));
    view.panelText[10] = fncAudioBar(levelOfText(status.audioRightText));
    view.frequencyLocked = status.frequencyLocked;
    view.onAir = status.onAir;
    // The comparison is strict, so a reading of exactly 45.0 stays green.
    const bool hot = numberOfText(status.temperatureText) > kTemperatureAlarm;
    // With 1000.0 forward the limit is about 60, so 60.1 reflected is an alarm. When both texts
    // are blank patterns, 0 < 0 is false and the readout stays green.
    const bool reflecting = kReflectAlarmShare * numberOfText(status.forwardText) < numberOfText(status.reflectedText);
    view.temperatureColor = alarmColour(hot);
    view.reflectColor = alarmColour(reflecting);
    // A blanked status still raises the window, through its cleared lock and on-air flags,
    // although neither colour is red.
    view.raiseWindow = !status.frequencyLocked || !status.onAir || hot || reflecting;
    return view;
}

}  // namespace txw
