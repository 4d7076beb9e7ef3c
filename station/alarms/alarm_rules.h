// The qualified alarms: nine conditions on the readings, each with a severity, a threshold with
// hysteresis where it has one, a trigger delay (the condition must hold this long before the
// alarm is raised), a release delay (it must be gone this long before it clears) and a latch (a
// cleared alarm stays active until acknowledged). Pure rules: time comes in as milliseconds
// since the epoch, nothing is read from a clock.
#pragma once

#include "station/core/tx_status.h"
#include "station/events/severity.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace txw {

enum class AlarmId { Temperature, Reflected, Unlock, OffAir, Telemetry, ForwardLow, Supply, Current, Silence };
inline constexpr int kAlarmCount = 9;

// "temperature", "reflected", "unlock", "off_air", "telemetry", "forward_low", "supply",
// "current", "silence": the subject of the alarm events and the group of its settings keys.
const char* alarmName(AlarmId id);
std::optional<AlarmId> alarmByName(const QString& name);

// One alarm's settings. The thresholds are in the units an engineer reads on the panel:
// degrees C, percent of forward, W, V, A, and the levels as the telemetry carries them.
struct AlarmConfig {
    bool enabled = true;
    Severity severity = Severity::Critical;  // warning or critical, never info
    double delayOn = 5.0;    // seconds
    double delayOff = 10.0;  // seconds
    bool latch = false;
    double high = 0.0;        // temperature, reflected (percent), supply, current
    double low = 0.0;         // forward_low, supply
    double hysteresis = 0.0;  // how far back the value must come before the condition is gone
    double modLevel = 0.0;    // silence: modulation at or below this
    double audioLevel = 0.0;  // silence: both audio levels at or below this
    bool operator==(const AlarmConfig&) const = default;
};

using AlarmConfigs = std::array<AlarmConfig, kAlarmCount>;

// The built-in settings: a healthy transmitter raises nothing, and a flicker of one frame
// raises nothing.
AlarmConfigs defaultAlarmConfigs();

// One settings field of an alarm, for the settings load, the dialog and the documentation.
struct AlarmField {
    const char* name;  // "enabled", "severity", "delay_on", ...
    enum Type { Bool, Severity, Seconds, Number } type;
};
// The fields that alarm `id` reads from `[Alarms]` as "<alarm>/<field>".
std::vector<AlarmField> alarmFields(AlarmId id);
// The field's value in `config` as the settings text ("true", "critical", "5", "45.0").
QString fieldText(const AlarmConfig& config, const AlarmField& field);

// The `[Alarms]` settings read through `lookup` (full key "<alarm>/<field>" -> stored text,
// or nothing when absent). An alarm with a value that is garbage (text for a number, a
// negative delay, low above high, ...) falls back to its defaults as a whole, with one
// warning naming the key.
struct AlarmSettingsLoad {
    AlarmConfigs configs;
    QStringList warnings;
};
AlarmSettingsLoad parseAlarmSettings(const std::function<std::optional<QString>(const QString&)>& lookup);

// What the engine says happened.
struct AlarmTransition {
    enum Kind { Raised, Cleared, Acknowledged } kind;
    AlarmId alarm;
    Severity severity;
    qint64 atMs;
    QString detail;  // the reading that raised it, for the journal text
};

// The live state of one alarm.
struct AlarmLive {
    enum Phase { Idle, Pending, Active, Releasing, Latched } phase = Idle;
    bool condition = false;  // the condition with hysteresis, as of the last evaluation
    bool acknowledged = false;
    qint64 phaseSinceMs = 0;  // when the present phase began
    qint64 raisedAtMs = 0;    // when it was raised (Active, Releasing, Latched)
    bool active() const { return phase == Active || phase == Releasing || phase == Latched; }
};

class AlarmEngine {
public:
    explicit AlarmEngine(AlarmConfigs configs = defaultAlarmConfigs());

    // New readings (a frame, a reply or a watchdog tick). While the readings are blanked only
    // `telemetry` is evaluated: the others keep their state and a pending one starts over.
    std::vector<AlarmTransition> update(const TxStatus& status, qint64 nowMs);
    // The telemetry came or went.
    std::vector<AlarmTransition> setLinkAlive(bool alive, qint64 nowMs);
    // Time passed without new readings: the delays run out on the last conditions.
    std::vector<AlarmTransition> tick(qint64 nowMs);
    // The operator acknowledged the alarm; a latched one whose condition is gone clears now.
    // Nothing happens (and nothing is returned) for an alarm that is not active or already
    // acknowledged.
    std::vector<AlarmTransition> acknowledge(AlarmId id, qint64 nowMs);

    // New settings: an alarm that is switched off clears at once; the others keep their state.
    std::vector<AlarmTransition> reconfigure(const AlarmConfigs& configs, qint64 nowMs);

    const AlarmConfigs& configs() const { return configs_; }
    const AlarmLive& live(AlarmId id) const { return live_[static_cast<int>(id)]; }

private:
    bool rawCondition(AlarmId id, bool wasOn) const;
    void step(AlarmId id, qint64 nowMs, std::vector<AlarmTransition>& out);
    void emitTransition(AlarmTransition::Kind kind, AlarmId id, qint64 nowMs, std::vector<AlarmTransition>& out) const;
    QString detail(AlarmId id) const;

    AlarmConfigs configs_;
    std::array<AlarmLive, kAlarmCount> live_{};
    TxStatus last_{};
    bool haveReadings_ = false;
    bool linkAlive_ = true;
};

}  // namespace txw
