// The alarm engine run over the recorded seconds: what the alarms would have done with other
// settings. Plain values in and out; the caller reads the history and the journal.
//
// A second record holds the minimum, the mean and the maximum of its frames. A high level
// (temperature, reflected share, current, supply over its high) is judged on the second's
// maximum, a low one (forward low, supply under its low, silence) on its minimum, so that a
// spell the frames had is never missed; the reflected share is the highest reflected power
// against the mean forward power. A second with any frame off air or unlocked counts as off
// air or unlocked. A pause of the records of at least the watchdog's five seconds is lost
// telemetry from its fifth second until the next record.
#pragma once

#include "station/history/aggregation.h"
#include "station/alarms/alarm_rules.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace txw::whatif {

inline constexpr std::int64_t kWatchdogSeconds = 5;

class WhatIfRun {
public:
    WhatIfRun(const AlarmConfigs& configs, std::int64_t fromS);
    // The next seconds, oldest first (records before the last one given are passed over).
    void feed(const std::vector<history::Record>& seconds);
    // Runs the clock on to `toS` (the delays run out on the last readings) and hands back every
    // raise and clear, in time order.
    std::vector<AlarmTransition> finish(std::int64_t toS);

private:
    void advanceTo(std::int64_t tS);
    void take(std::vector<AlarmTransition> transitions);

    AlarmEngine high_, low_;
    std::int64_t clockS_;           // the engines' time, in whole seconds
    std::int64_t lastRecord_ = -1;  // the last second with a record, -1 before the first
    bool linkAlive_ = true;
    std::vector<AlarmTransition> out_;
};

// One alarm's spells in a range: how often it was raised and how long it was active (an alarm
// still active at the end counts up to `toMs`; a clear without a raise in the range counts from
// `fromMs`).
struct AlarmSummary {
    int raised = 0;
    std::int64_t activeMs = 0;
};
std::array<AlarmSummary, kAlarmCount> summarize(const std::vector<AlarmTransition>& transitions, std::int64_t fromMs,
                                                std::int64_t toMs);

}  // namespace txw::whatif
