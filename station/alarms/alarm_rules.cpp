// The qualified alarms: conditions with hysteresis, then the trigger and release delays.
#include "station/alarms/alarm_rules.h"

#include "station/core/setting_values.h"

#include <cmath>

namespace txw {
namespace {

// Holds the alarm rules: built-in settings, the parsing of stored ones, and a state machine that
// turns transmitter readings into alarm transitions. parseAlarmSettings lays stored texts over the
// defaults and yields the array of configs the engine takes. update, setLinkAlive and tick all end
// in step, which evaluates the condition and moves the live state through Idle, Pending, Active,
// Releasing and perhaps Latched. Names, configs and live states are parallel arrays indexed by
// AlarmId, so this table, the defaults and the enum have to keep one order. The caller supplies
// the time and gets the transitions back as a list.
constexpr std::array<const char*, kAlarmCount> kNames{"temperature", "reflected", "unlock",  "off_air", "telemetry",
                                                      "forward_low", "supply",    "current", "silence"};

// A delay longer than a day is taken for a typing error.
constexpr double kLongestDelay = 86400.0;

// Gives nullptr for the Bool and Severity names. The callers dereference the result unchecked, so
// a new Seconds or Number field in alarmFields needs a line here too.
double* numberField(AlarmConfig& c, const char* name) {
    const QLatin1String n(name);
    if (n == QLatin1String("delay_on")) return &c.delayOn;
    if (n == QLatin1String("delay_off")) return &c.delayOff;
    if (n == QLatin1String("high")) return &c.high;
    if (n == QLatin1String("low")) return &c.low;
    if (n == QLatin1String("hysteresis")) return &c.hysteresis;
    if (n == QLatin1String("mod_level")) return &c.modLevel;
    if (n == QLatin1String("audio_level")) return &c.audioLevel;
    return nullptr;
}

// Relations between the fields of one alarm that a sane setting keeps.
bool consistent(AlarmId id, const AlarmConfig& c) {
    // A negative hysteresis would put the release point beyond the trigger point, so it is refused
    // for every alarm.
    if (c.hysteresis < 0) return false;
    switch (id) {
    case AlarmId::Supply:
        // Once on, the allowed band shrinks by the hysteresis at both ends. With 40 to 56 V it
        // must stay below 8 V, which leaves a range of voltages where the condition can go off.
        return c.low < c.high && c.hysteresis < (c.high - c.low) / 2;
    case AlarmId::Reflected:
        return c.high > 0 && c.hysteresis < c.high;
    case AlarmId::Temperature:
    case AlarmId::Current:
        // A threshold above zero keeps its release point above zero as well; a threshold of zero
        // or below is taken with any hysteresis that is not negative.
        return c.hysteresis < c.high || c.high <= 0;
    default:
        return true;
    }
}

// The telemetry carries these readings as whole tenths: 453 becomes "45.3".
QString tenths(std::int32_t v) { return QString::number(v / 10.0, 'f', 1); }

}  // namespace

const char* alarmName(AlarmId id) { return kNames[static_cast<int>(id)]; }

// The match is exact, including case; an unknown name gives nullopt, which callers have to check.
std::optional<AlarmId> alarmByName(const QString& name) {
    for (int i = 0; i < kAlarmCount; ++i)
        if (name == QLatin1String(kNames[i])) return static_cast<AlarmId>(i);
    return std::nullopt;
}

// Stored values are laid over these one at a time, so a single stored value has to fit the
// defaults beside it: a temperature high of 0.5 alone fails against the default hysteresis of 1.0.
AlarmConfigs defaultAlarmConfigs() {
    constexpr Severity kWarning = Severity::Warning;
    // In the order of AlarmId; a field not named keeps AlarmConfig's own default (on, critical,
    // 5 s on, 10 s off).
    return AlarmConfigs{{
        {.high = 45.0, .hysteresis = 1.0},  // temperature
        {.high = 6.0, .hysteresis = 1.0},   // reflected
        {},                                 // unlock: the station's own condition
        {},                                 // off_air: the station's own condition
        {.delayOn = 0, .delayOff = 0},      // telemetry
        // The floor, the band and the ceiling depend on the transmitter: off until set.
        {.enabled = false, .severity = kWarning, .low = 10.0, .hysteresis = 1.0},                // forward_low
        {.enabled = false, .severity = kWarning, .high = 56.0, .low = 40.0, .hysteresis = 0.5},  // supply
        {.enabled = false, .severity = kWarning, .high = 20.0, .hysteresis = 0.5},               // current
        // Dead air: nothing on the modulation, or nothing on both audio channels, for a minute.
        {.severity = kWarning, .delayOn = 60, .delayOff = 5},  // silence
    }};
}

// The order matters to parseAlarmSettings: it checks the fields in this order and names the first
// unusable one in its warning.
std::vector<AlarmField> alarmFields(AlarmId id) {
    std::vector<AlarmField> f{{"enabled", AlarmField::Bool},
                              {"severity", AlarmField::Severity},
                              {"delay_on", AlarmField::Seconds},
                              {"delay_off", AlarmField::Seconds},
                              {"latch", AlarmField::Bool}};
    switch (id) {
    case AlarmId::Temperature:
    case AlarmId::Reflected:
    case AlarmId::Current:
        f.push_back({"high", AlarmField::Number});
        f.push_back({"hysteresis", AlarmField::Number});
        break;
    case AlarmId::ForwardLow:
        f.push_back({"low", AlarmField::Number});
        f.push_back({"hysteresis", AlarmField::Number});
        break;
    case AlarmId::Supply:
        f.push_back({"low", AlarmField::Number});
        f.push_back({"high", AlarmField::Number});
        f.push_back({"hysteresis", AlarmField::Number});
        break;
    case AlarmId::Silence:
        f.push_back({"mod_level", AlarmField::Number});
        f.push_back({"audio_level", AlarmField::Number});
        break;
    // Unlock, off_air and telemetry have no threshold, so the five common fields are all they
    // read.
    default:
        break;
    }
    return f;
}

QString fieldText(const AlarmConfig& c, const AlarmField& field) {
    const QLatin1String n(field.name);
    switch (field.type) {
    case AlarmField::Bool:
        // Any Bool field not called "enabled" is taken for the latch, here and in
        // parseAlarmSettings; a third Bool field would need its own branch in both.
        return (n == QLatin1String("enabled") ? c.enabled : c.latch) ? QStringLiteral("true") : QStringLiteral("false");
    case AlarmField::Severity:
        return severityName(c.severity);
    case AlarmField::Seconds:
    case AlarmField::Number: {
        // numberField hands out a pointer for writing, so it needs a config that is not const. The
        // default number format drops trailing zeros: 45.0 reads "45".
        AlarmConfig copy = c;
        return QString::number(*numberField(copy, field.name));
    }
    }
    return {};
}

AlarmSettingsLoad parseAlarmSettings(const std::function<std::optional<QString>(const QString&)>& lookup) {
    AlarmSettingsLoad load{defaultAlarmConfigs(), {}};
    for (int i = 0; i < kAlarmCount; ++i) {
        const auto id = static_cast<AlarmId>(i);
        // A working copy, stored back after all checks have passed, so one unusable value also
        // discards the good ones read before it.
        AlarmConfig c = load.configs[i];
        QString badKey;
        for (const AlarmField& field : alarmFields(id)) {
            const QString key = QLatin1String(kNames[i]) + QLatin1Char('/') + QLatin1String(field.name);
            const std::optional<QString> text = lookup(key);
            if (!text) continue;
            bool good = true;
            switch (field.type) {
            case AlarmField::Bool: {
                const auto b = settingBool(*text);
                good = b.has_value();
                if (good) (QLatin1String(field.name) == QLatin1String("enabled") ? c.enabled : c.latch) = *b;
                break;
            }
            case AlarmField::Severity: {
                const auto s = parseSeverity(*text);
                // Info parses as a severity but is refused, since an alarm is at least a warning.
                good = s.has_value() && *s != Severity::Info;
                if (good) c.severity = *s;
                break;
            }
            case AlarmField::Seconds:
            case AlarmField::Number: {
                const auto v = settingNumber(*text);
                // Both ends of the delay range are allowed, and 0 means no wait. Other numbers
                // have no range of their own here; consistent() judges them together.
                good = v.has_value() && (field.type != AlarmField::Seconds || (*v >= 0 && *v <= kLongestDelay));
                if (good) *numberField(c, field.name) = *v;
                break;
            }
            }
            if (!good) {
                badKey = key;
                // Leaves the loop over the fields, so an alarm gives at most one warning.
                break;
            }
        }
        // Has to wait until all fields are read, because a relation may join stored and default
        // values: a stored supply low of 60 fails against the default high of 56.
        if (badKey.isEmpty() && !consistent(id, c)) {
            // The warning names a stored key of the relation that does not hold.
            for (const char* field : {"low", "high", "hysteresis"}) {
                const QString key = QLatin1String(kNames[i]) + QLatin1Char('/') + QLatin1String(field);
                if (lookup(key)) {
                    badKey = key;
                    break;
                }
            }
        }
        if (!badKey.isEmpty()) {
            load.warnings << QStringLiteral("[Alarms] %1: the value is not usable; the alarm \"%2\" keeps its defaults")
                                 .arg(badKey, QLatin1String(kNames[i]));
            continue;  // keeps the defaults already in place
        }
        load.configs[i] = c;
    }
    return load;
}

AlarmEngine::AlarmEngine(AlarmConfigs configs) : configs_(configs) {}

// Judges the latest readings; wasOn is the result of the evaluation before, which selects the
// trigger or the release threshold.
bool AlarmEngine::rawCondition(AlarmId id, bool wasOn) const {
    const AlarmConfig& c = configs_[static_cast<int>(id)];
    const TxReadings& r = last_.raw;
    // With hysteresis: once on, the value has to come back past the threshold by the
    // hysteresis before the condition is gone.
    const double h = wasOn ? c.hysteresis : 0.0;
    switch (id) {
    case AlarmId::Temperature:
        // With high 45 and hysteresis 1, a raw 451 turns it on, 445 keeps it on and 440 turns it
        // off.
        return r.temp / 10.0 > c.high - h;
    case AlarmId::Reflected:
        // Compares products instead of dividing, so a forward power of 0 needs no special case. At
        // 6 percent and a raw forward of 1000, a raw reflect of 601 turns it on; with hysteresis 1
        // it goes off at 500.
        return r.reflect * 100.0 > (c.high - h) * r.forward;
    case AlarmId::Unlock:
        return !last_.frequencyLocked;
    case AlarmId::OffAir:
        return !last_.onAir;
    case AlarmId::Telemetry:
        return false;  // decided in step()
    case AlarmId::ForwardLow:
        return r.forward / 10.0 < c.low + h;
    case AlarmId::Supply: {
        const double v = r.volt / 10.0;
        // With 40 to 56 V and hysteresis 0.5 it comes on outside that band and goes off again
        // between 40.5 and 55.5 V.
        return v < c.low + h || v > c.high - h;
    }
    case AlarmId::Current:
        return r.current / 10.0 > c.high - h;
    case AlarmId::Silence:
        // Off air there is nothing to modulate: that is the off_air alarm's business.
        return last_.onAir && (r.mod <= c.modLevel || (r.audioLeft <= c.audioLevel && r.audioRight <= c.audioLevel));
    }
    return false;
}

// Built from the latest readings, so the text of a Cleared transition shows the value at clearing,
// not the one that raised the alarm.
QString AlarmEngine::detail(AlarmId id) const {
    const TxReadings& r = last_.raw;
    switch (id) {
    case AlarmId::Temperature:
        return QStringLiteral("temperature %1 °C").arg(tenths(r.temp));
    case AlarmId::Reflected:
        return QStringLiteral("reflected %1 W against forward %2 W").arg(tenths(r.reflect), tenths(r.forward));
    case AlarmId::Unlock:
        return QStringLiteral("frequency not locked");
    case AlarmId::OffAir:
        return QStringLiteral("transmitter off air");
    case AlarmId::Telemetry:
        return QStringLiteral("no telemetry");
    case AlarmId::ForwardLow:
        return QStringLiteral("forward %1 W").arg(tenths(r.forward));
    case AlarmId::Supply:
        return QStringLiteral("supply %1 V").arg(tenths(r.volt));
    case AlarmId::Current:
        return QStringLiteral("current %1 A").arg(tenths(r.current));
    case AlarmId::Silence:
        return QStringLiteral("modulation %1, audio %2 / %3").arg(r.mod).arg(r.audioLeft).arg(r.audioRight);
    }
    return {};
}

void AlarmEngine::emitTransition(AlarmTransition::Kind kind, AlarmId id, qint64 nowMs,
                                 std::vector<AlarmTransition>& out) const {
    out.push_back({kind, id, configs_[static_cast<int>(id)].severity, nowMs, detail(id)});
}

void AlarmEngine::step(AlarmId id, qint64 nowMs, std::vector<AlarmTransition>& out) {
    const int i = static_cast<int>(id);
    const AlarmConfig& c = configs_[i];
    AlarmLive& a = live_[i];
    if (!c.enabled) return;
    const bool blanked = !linkAlive_ || !last_.raw.valid;
    if (id == AlarmId::Telemetry) {
        // Until the first valid reading has come, missing telemetry is no alarm, so a start
        // without a transmitter raises nothing.
        a.condition = haveReadings_ && blanked;
    } else if (blanked || !haveReadings_) {
        // No readings: an alarm in progress starts over; a raised one holds.
        if (a.phase == AlarmLive::Pending) a.phase = AlarmLive::Idle;
        // Without readings nothing shows that the condition is still gone, so the release delay
        // has to run again in full afterwards.
        if (a.phase == AlarmLive::Releasing) {
            a.phase = AlarmLive::Active;
            a.phaseSinceMs = nowMs;
        }
        // The stored condition stays as it was, so the hysteresis carries over the gap.
        return;
    } else {
        a.condition = rawCondition(id, a.condition);
    }
    const auto sinceMs = [&] { return nowMs - a.phaseSinceMs; };
    const qint64 onMs = std::llround(c.delayOn * 1000.0);
    const qint64 offMs = std::llround(c.delayOff * 1000.0);
    // One evaluation may pass through more than one phase when a delay is zero.
    for (int guard = 0; guard < 4; ++guard) {
        switch (a.phase) {
        case AlarmLive::Idle:
            if (!a.condition) return;
            a.phase = AlarmLive::Pending;
            a.phaseSinceMs = nowMs;
            continue;
        case AlarmLive::Pending:
            if (!a.condition) {
                a.phase = AlarmLive::Idle;
                return;
            }
            // With a delay of 0 the pass that entered Pending arrives here with 0 ms elapsed, 0 <
            // 0 is false, and the alarm is raised in the same call.
            if (sinceMs() < onMs) return;
            a.phase = AlarmLive::Active;
            a.phaseSinceMs = nowMs;
            a.raisedAtMs = nowMs;
            a.acknowledged = false;
            emitTransition(AlarmTransition::Raised, id, nowMs, out);
            continue;
        case AlarmLive::Active:
            if (a.condition) return;
            a.phase = AlarmLive::Releasing;
            a.phaseSinceMs = nowMs;
            continue;
        case AlarmLive::Releasing:
            // A condition that returns within the release delay continues the same alarm: no
            // second Raised, and the raise time and acknowledgement stay.
            if (a.condition) {
                a.phase = AlarmLive::Active;
                a.phaseSinceMs = nowMs;
                return;
            }
            if (sinceMs() < offMs) return;
            // An alarm acknowledged while active does not latch; it clears as soon as the release
            // delay is over.
            if (c.latch && !a.acknowledged) {
                a.phase = AlarmLive::Latched;
                a.phaseSinceMs = nowMs;
                return;
            }
            a = AlarmLive{};
            emitTransition(AlarmTransition::Cleared, id, nowMs, out);
            return;
        case AlarmLive::Latched:
            // Back to Active without a new Raised, since the latched alarm was still counted as
            // active.
            if (a.condition) {
                a.phase = AlarmLive::Active;
                a.phaseSinceMs = nowMs;
            }
            return;
        }
    }
}

std::vector<AlarmTransition> AlarmEngine::update(const TxStatus& status, qint64 nowMs) {
    last_ = status;
    // Stays set once a valid reading has come; step() uses it to tell lost telemetry from
    // telemetry that has not begun.
    if (status.raw.valid) haveReadings_ = true;
    return tick(nowMs);
}

std::vector<AlarmTransition> AlarmEngine::setLinkAlive(bool alive, qint64 nowMs) {
    linkAlive_ = alive;
    return tick(nowMs);
}

std::vector<AlarmTransition> AlarmEngine::tick(qint64 nowMs) {
    std::vector<AlarmTransition> out;
    for (int i = 0; i < kAlarmCount; ++i) step(static_cast<AlarmId>(i), nowMs, out);
    return out;
}

std::vector<AlarmTransition> AlarmEngine::acknowledge(AlarmId id, qint64 nowMs) {
    std::vector<AlarmTransition> out;
    const int i = static_cast<int>(id);
    // An AlarmId cast from a number may lie outside the array.
    if (i < 0 || i >= kAlarmCount) return out;
    AlarmLive& a = live_[i];
    if (!a.active() || a.acknowledged) return out;
    a.acknowledged = true;
    emitTransition(AlarmTransition::Acknowledged, id, nowMs, out);
    // The condition is already gone, so the acknowledgement was all it waited for; the caller gets
    // Acknowledged and then Cleared.
    if (a.phase == AlarmLive::Latched) {
        a = AlarmLive{};
        emitTransition(AlarmTransition::Cleared, id, nowMs, out);
    }
    return out;
}

std::vector<AlarmTransition> AlarmEngine::reconfigure(const AlarmConfigs& configs, qint64 nowMs) {
    std::vector<AlarmTransition> out;
    for (int i = 0; i < kAlarmCount; ++i) {
        const bool wasActive = live_[i].active();
        // Set before emitTransition, which reads the severity from here. Enabled alarms keep their
        // phase start: one pending for 8 s whose delay drops from 10 to 5 s is raised at the next
        // evaluation if its condition still holds.
        configs_[i] = configs[i];
        if (!configs_[i].enabled) {
            live_[i] = AlarmLive{};
            if (wasActive) emitTransition(AlarmTransition::Cleared, static_cast<AlarmId>(i), nowMs, out);
        }
    }
    return out;
}

}  // namespace txw
