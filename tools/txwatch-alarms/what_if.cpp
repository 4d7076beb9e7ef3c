/*
 * Replays the recorded seconds through two alarm engines, since one reading per second cannot
 * stand for both its highest and its lowest value. split gives each engine the alarms it judges,
 * and statusOf builds the matching readings. For each record, feed first lets advanceTo tick the
 * engines through the seconds in between, then updates both, so their clock does not run
 * backwards. take gathers the raises and clears, finish runs the clock out and sorts them, and
 * summarize turns such a list into counts and durations.
 */
#include "tools/txwatch-alarms/what_if.h"

#include <algorithm>
#include <limits>

namespace txw::whatif {
namespace {

using history::Record;

// Each alarm but Supply has to be in just one of the two lists: in neither, split would switch it
// off in both engines; in both, it could be raised twice.
bool judgedHigh(AlarmId id) { return id == AlarmId::Temperature || id == AlarmId::Reflected || id == AlarmId::Current; }
bool judgedLow(AlarmId id) {
    return id == AlarmId::ForwardLow || id == AlarmId::Silence || id == AlarmId::OffAir || id == AlarmId::Unlock ||
           id == AlarmId::Telemetry;
}

// The engine on the maxima judges the high levels (and the supply's high); the one on the
// minima the low levels, the states and the telemetry (and the supply's low).
AlarmConfigs split(const AlarmConfigs& configs, bool high) {
    AlarmConfigs out = configs;
    // An infinite limit switches off one side of the supply alarm while its enabled flag stays as
    // configured in both engines.
    constexpr double kNever = std::numeric_limits<double>::infinity();
    for (int i = 0; i < kAlarmCount; ++i) {
        const auto id = static_cast<AlarmId>(i);
        AlarmConfig& c = out[static_cast<std::size_t>(i)];
        if (id == AlarmId::Supply) {
            if (high)
                c.low = -kNever;
            else
                c.high = kNever;
            continue;
        }
        if (!(high ? judgedHigh(id) : judgedLow(id))) c.enabled = false;
    }
    return out;
}

std::int32_t meanOf(const Record& r, int reading) {
    return r.frames > 0 ? static_cast<std::int32_t>(std::llround(r.mean(reading))) : 0;
}

TxStatus statusOf(const Record& r, bool high) {
    TxStatus s;
    TxReadings& x = s.raw;
    x.valid = true;
    const auto pick = [&](int reading) { return high ? r.stats[reading].max : r.stats[reading].min; };
    x.freq = meanOf(r, history::Frequency);
    x.forward = high ? meanOf(r, history::Forward) : pick(history::Forward);
    x.reflect = pick(history::Reflected);
    x.temp = pick(history::Temperature);
    x.volt = pick(history::Supply);
    x.current = pick(history::Current);
    x.mod = pick(history::Modulation);
    x.audioLeft = pick(history::AudioLeft);
    x.audioRight = pick(history::AudioRight);
    s.onAir = r.onAirFrames == r.frames;
    s.frequencyLocked = r.lockedFrames == r.frames;
    return s;
}

}  // namespace

WhatIfRun::WhatIfRun(const AlarmConfigs& configs, std::int64_t fromS)
    : high_(split(configs, true)), low_(split(configs, false)), clockS_(fromS) {}

void WhatIfRun::take(std::vector<AlarmTransition> transitions) {
    for (AlarmTransition& t : transitions)
        if (t.kind != AlarmTransition::Acknowledged) out_.push_back(std::move(t));
}

// Whole seconds without a record: the delays run out, and the watchdog finds the line silent.
void WhatIfRun::advanceTo(std::int64_t tS) {
    for (; clockS_ < tS; ++clockS_) {
        const qint64 ms = clockS_ * 1000;
        // After a record at 100 the clock stands at 101; the seconds to 104 only tick, and at 105
        // the link is reported dead before that second's ticks. Until a first record lastRecord_
        // is -1 and no loss is reported.
        if (linkAlive_ && lastRecord_ >= 0 && clockS_ >= lastRecord_ + kWatchdogSeconds) {
            linkAlive_ = false;
            take(low_.setLinkAlive(false, ms));
            take(high_.setLinkAlive(false, ms));
        }
        take(high_.tick(ms));
        take(low_.tick(ms));
    }
}

void WhatIfRun::feed(const std::vector<Record>& seconds) {
    for (const Record& r : seconds) {
        // A record without frames is left to count as a gap; a repeated or older second would turn
        // the engines' time back.
        if (r.frames <= 0 || r.start <= lastRecord_ || r.start < clockS_) continue;
        advanceTo(r.start);
        const qint64 ms = r.start * 1000;
        if (!linkAlive_) {
            linkAlive_ = true;
            take(low_.setLinkAlive(true, ms));
            take(high_.setLinkAlive(true, ms));
        }
        take(high_.update(statusOf(r, true), ms));
        take(low_.update(statusOf(r, false), ms));
        lastRecord_ = r.start;
        // The update stood for this second, so the next tick belongs to the one after.
        clockS_ = r.start + 1;
    }
}

std::vector<AlarmTransition> WhatIfRun::finish(std::int64_t toS) {
    advanceTo(toS);
    std::stable_sort(out_.begin(), out_.end(),
                     [](const AlarmTransition& a, const AlarmTransition& b) { return a.atMs < b.atMs; });
    return std::move(out_);
}

std::array<AlarmSummary, kAlarmCount> summarize(const std::vector<AlarmTransition>& transitions, std::int64_t fromMs,
                                                std::int64_t toMs) {
    std::array<AlarmSummary, kAlarmCount> out{};
    std::array<std::optional<std::int64_t>, kAlarmCount> since{};
    std::array<bool, kAlarmCount> seen{};
    for (const AlarmTransition& t : transitions) {
        const auto i = static_cast<std::size_t>(t.alarm);
        if (t.kind == AlarmTransition::Raised) {
            ++out[i].raised;
            // A second raise before a clear is counted but keeps the first start, so the spell is
            // not cut short.
            if (!since[i]) since[i] = t.atMs;
        } else if (t.kind == AlarmTransition::Cleared) {
            // With fromMs 0, a first clear at 4000 adds 4000 ms, as the alarm was active when the
            // range began; another clear at 6000 without a raise adds nothing.
            const std::int64_t start = since[i] ? *since[i] : (seen[i] ? t.atMs : fromMs);
            out[i].activeMs += std::max<std::int64_t>(0, t.atMs - start);
            since[i].reset();
        }
        seen[i] = true;
    }
    for (std::size_t i = 0; i < since.size(); ++i)
        if (since[i]) out[i].activeMs += std::max<std::int64_t>(0, toMs - *since[i]);
    return out;
}

}  // namespace txw::whatif
