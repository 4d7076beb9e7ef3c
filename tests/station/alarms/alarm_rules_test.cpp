// The qualified alarms as tables over time: readings at given seconds, the transitions expected.
#include "station/alarms/alarm_rules.h"

#include "healthy_readings.h"

#include <gtest/gtest.h>

#include <map>

namespace txw {
namespace {

// A step: at `t` seconds, the readings `change` makes of a healthy transmitter (or a tick
// without readings when `tickOnly`, or a link change).
struct Step {
    double t;
    std::function<void(TxStatus&)> change;
    // Update is the default so that a plain `{t, change}` is a frame of readings. Of the five,
    // only Update passes the changed status to the engine; the others pass just the time, so a
    // `change` given with them has no effect.
    enum { Update, Tick, LinkDown, LinkUp, Ack } what = Update;
};

// Plays the steps into the engine in the order given and writes each transition as
// `second:kind:alarm` with a space after it. A table row can then state the whole history as one
// string, which pins order, time and the absence of anything further.
std::string run(AlarmEngine& engine, const std::vector<Step>& steps) {
    std::string out;
    for (const Step& s : steps) {
        // The engine takes its time from the caller, so a case of two minutes runs without
        // waiting.
        const qint64 ms = static_cast<qint64>(s.t * 1000);
        std::vector<AlarmTransition> tr;
        // Made afresh for each step: a change does not carry over, and a lasting condition has to
        // be repeated in every step that should show it.
        TxStatus status = healthy();
        if (s.change) s.change(status);
        switch (s.what) {
        case Step::Update:
            tr = engine.update(status, ms);
            break;
        case Step::Tick:
            tr = engine.tick(ms);
            break;
        case Step::LinkDown:
            tr = engine.setLinkAlive(false, ms);
            break;
        case Step::LinkUp:
            tr = engine.setLinkAlive(true, ms);
            break;
        case Step::Ack:
            // An Ack step concerns the temperature alarm alone, so acknowledgement cases have to
            // be built on that one.
            tr = engine.acknowledge(AlarmId::Temperature, ms);
            break;
        }
        for (const auto& x : tr) {
            // Indexed by the transition's kind, so the order of these words must follow the order
            // of the enumerators in AlarmTransition.
            static const char* kinds[] = {"raised", "cleared", "acked"};
            // Integer division drops the fraction: a transition at 4.9 s would be written as 4.
            // The cases keep to whole seconds, where nothing is lost.
            out += std::to_string(ms / 1000) + ":" + kinds[x.kind] + ":" + alarmName(x.alarm) + " ";
        }
    }
    return out;
}

// The raw temperature is in tenths of a degree: temp(460) is 46.0 degrees, just above the default
// threshold of 45, and temp(430) is 43.0, below the threshold less its hysteresis of 1.
auto temp(int tenths) {
    return [tenths](TxStatus& s) { s.raw.temp = tenths; };
}

// A run of updates once a second from `from` to `to` seconds with the same change.
std::vector<Step> every(double from, double to, std::function<void(TxStatus&)> change) {
    std::vector<Step> v;
    for (double t = from; t <= to; t += 1) v.push_back({t, change});
    return v;
}

// Joins the parts as they stand, without sorting, so they must be listed in time order. In the
// telemetry case LinkUp and the first update after it both fall at 9 s, and their order here
// decides which the engine sees first.
std::vector<Step> cat(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// One row of the table. An empty `config` keeps the default configuration, and an empty `expected`
// says that no transition at all may occur. `name` becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct Case {
    const char* name;
    std::function<void(AlarmConfigs&)> config;
    std::vector<Step> steps;
    std::string expected;
};

class AlarmTable : public ::testing::TestWithParam<Case> {};

TEST_P(AlarmTable, TransitionsOverTime) {
    AlarmConfigs c = defaultAlarmConfigs();
    // The check is needed because calling an empty std::function throws.
    if (GetParam().config) GetParam().config(c);
    // A new engine for each case, built after the configuration is changed, so no pending delay or
    // latch comes over from another row.
    AlarmEngine engine(c);
    EXPECT_EQ(run(engine, GetParam().steps), GetParam().expected);
}

// Index 0 is the temperature alarm; the rows that write c[0] rely on that order as well.
const auto latchTemperature = [](AlarmConfigs& c) { c[0].latch = true; };

// The expected times follow from the default delays. Temperature needs 5 s to raise and 10 s to
// clear: hot from 2 s raises at 7, healthy from 31 s clears at 41. Hot from 2 to 6 s spans only 4
// s and raises nothing. A return of the condition restarts the release delay: cool at 11 s, hot
// again at 16, cool from 21 clears at 31. Silence takes 60 s to raise and 5 to clear, while
// telemetry changes at once. Changing a default means working these strings out again.
INSTANTIATE_TEST_SUITE_P(
    Qualified, AlarmTable,
    ::testing::Values(
        Case{"healthy_raises_nothing", {}, every(0, 120, {}), ""},
        Case{"one_frame_flicker_of_everything",
             {},
             cat({every(0, 3, {}),
                  {{4, [](TxStatus& s) {
                        // Several conditions go bad together at 4 s and are healthy again at 5 s,
                        // so no trigger delay can run out.
                        s.onAir = false;
                        s.frequencyLocked = false;
                        s.raw.temp = 900;
                        s.raw.reflect = 900;
                        s.raw.mod = 0;
                    }}},
                  every(5, 30, {})}),
             ""},
        Case{"shorter_than_trigger_delay", {}, cat({every(0, 1, {}), every(2, 6, temp(460)), every(7, 20, {})}), ""},
        Case{"lasting_condition_raises_once_then_clears_after_release_delay",
             {},
             cat({every(0, 1, {}), every(2, 30, temp(460)), every(31, 50, {})}),
             "7:raised:temperature 41:cleared:temperature "},
        Case{"hysteresis_holds_through_a_dip_to_just_below_the_threshold",
             {},
             // 44.5 degrees is below 45 but not below 45 - 1: the condition holds.
             cat({every(0, 10, temp(460)), every(11, 40, temp(445)), every(41, 60, temp(430))}),
             "5:raised:temperature 51:cleared:temperature "},
        Case{"release_delay_holds_through_a_short_dip",
             {},
             cat({every(0, 10, temp(460)), every(11, 15, temp(300)), every(16, 20, temp(460)), every(21, 40, {})}),
             "5:raised:temperature 31:cleared:temperature "},
        Case{"latch_holds_until_acknowledged",
             latchTemperature,
             cat({every(0, 10, temp(460)), every(11, 60, {}), {{61, {}, Step::Ack}}, every(62, 70, {})}),
             "5:raised:temperature 61:acked:temperature 61:cleared:temperature "},
        Case{"acknowledged_before_the_clear_does_not_latch",
             latchTemperature,
             cat({every(0, 8, temp(460)), {{9, {}, Step::Ack}}, every(10, 12, temp(460)), every(13, 30, {})}),
             "5:raised:temperature 9:acked:temperature 23:cleared:temperature "},
        Case{"delays_run_out_on_ticks_without_readings",
             {},
             {{0, temp(460)}, {2, {}, Step::Tick}, {5, {}, Step::Tick}},
             "5:raised:temperature "},
        Case{"telemetry_lost_and_restored_once_per_change",
             {},
             cat({every(0, 3, {}),
                  {{4, {}, Step::LinkDown}},
                  every(5, 8, [](TxStatus& s) { s.raw.valid = false; }),
                  {{9, {}, Step::LinkUp}},
                  every(9, 12, {})}),
             "4:raised:telemetry 9:cleared:telemetry "},
        Case{"blanked_readings_raise_no_off_air_and_hold_a_raised_one",
             {},
             cat({every(0, 10, [](TxStatus& s) { s.onAir = false; }),
                  every(11, 40, [](TxStatus& s) { s.raw.valid = false; s.onAir = false; }),
                  every(41, 60, {})}),
             // off_air raised at 5 and held through the gap; telemetry at the blank; both clear.
             "5:raised:off_air 11:raised:telemetry 41:cleared:telemetry 51:cleared:off_air "},
        Case{"no_readings_yet_is_not_a_telemetry_loss",
             {},
             every(0, 10, [](TxStatus& s) { s.raw.valid = false; }),
             ""},
        Case{"reflected_share_above_six_percent",
             {},
             cat({every(0, 10, [](TxStatus& s) { s.raw.reflect = 61; }), every(11, 30, [](TxStatus& s) { s.raw.reflect = 55; }),
                  every(31, 45, {})}),
             // 5.5 % is within the hysteresis of 1 point: held until 1.0 %.
             "5:raised:reflected 41:cleared:reflected "},
        Case{"reflected_share_at_exactly_six_percent_is_no_alarm",
             {},
             every(0, 30, [](TxStatus& s) { s.raw.reflect = 60; }),
             ""},
        Case{"off_air_at_no_power_has_no_reflected_share",
             {},
             every(0, 30, [](TxStatus& s) { s.onAir = false; s.raw.forward = 0; s.raw.reflect = 0; }),
             "5:raised:off_air "},
        Case{"pending_alarm_through_a_blank_starts_its_trigger_delay_again",
             {},
             cat({every(0, 3, temp(460)), every(4, 4, [](TxStatus& s) { s.raw.valid = false; }), every(5, 12, temp(460))}),
             "4:raised:telemetry 5:cleared:telemetry 10:raised:temperature "},
        Case{"silence_after_a_minute_of_dead_air_only_on_air",
             {},
             cat({every(0, 70, [](TxStatus& s) { s.raw.audioLeft = 0; s.raw.audioRight = 0; }),
                  every(71, 80, {})}),
             "60:raised:silence 76:cleared:silence "},
        Case{"one_audio_channel_silent_is_not_dead_air",
             {},
             every(0, 90, [](TxStatus& s) { s.raw.audioLeft = 0; }),
             ""},
        Case{"supply_band_when_enabled",
             [](AlarmConfigs& c) { c[static_cast<int>(AlarmId::Supply)].enabled = true; },
             cat({every(0, 10, [](TxStatus& s) { s.raw.volt = 380; }), every(11, 30, {})}),
             "5:raised:supply 21:cleared:supply "},
        Case{"switched_off_alarm_raises_nothing",
             [](AlarmConfigs& c) { c[0].enabled = false; },
             every(0, 60, temp(600)),
             ""},
        Case{"zero_delays_raise_and_clear_on_the_frame",
             [](AlarmConfigs& c) { c[0].delayOn = 0; c[0].delayOff = 0; c[0].hysteresis = 0; },
             {{0, temp(460)}, {1, {}}},
             "0:raised:temperature 1:cleared:temperature "}),
    [](const auto& info) { return std::string(info.param.name); });

// An acknowledgement yields a transition only when it changes something, so a repeated one adds no
// second event.
TEST(AlarmEngine, AcknowledgeOfAnIdleOrAcknowledgedAlarmDoesNothing) {
    AlarmEngine engine;
    EXPECT_TRUE(engine.acknowledge(AlarmId::Temperature, 0).empty());
    TxStatus hot = healthy();
    hot.raw.temp = 500;
    // Six updates, at 0 to 5 s: the last is the one that completes the 5 s trigger delay. Ending
    // at 4 would leave the alarm pending, with nothing to acknowledge.
    for (int t = 0; t <= 5; ++t) engine.update(hot, t * 1000);
    EXPECT_EQ(engine.acknowledge(AlarmId::Temperature, 6000).size(), 1u);
    EXPECT_TRUE(engine.acknowledge(AlarmId::Temperature, 7000).empty());
}

TEST(AlarmEngine, SwitchingAnActiveAlarmOffClearsIt) {
    AlarmEngine engine;
    TxStatus hot = healthy();
    hot.raw.temp = 500;
    for (int t = 0; t <= 5; ++t) engine.update(hot, t * 1000);
    ASSERT_TRUE(engine.live(AlarmId::Temperature).active());
    // Starts from the engine's own configuration so that the switch below is the only difference.
    AlarmConfigs c = engine.configs();
    c[0].enabled = false;
    // The clear is expected from this call itself, with no further reading and without the 10 s
    // release delay.
    const auto tr = engine.reconfigure(c, 6000);
    // ASSERT rather than EXPECT, since the next line reads tr[0].
    ASSERT_EQ(tr.size(), 1u);
    EXPECT_EQ(tr[0].kind, AlarmTransition::Cleared);
    EXPECT_FALSE(engine.live(AlarmId::Temperature).active());
}

// The settings load: text keyed "<alarm>/<field>".
struct SettingsCase {
    const char* name;
    // Only the keys listed count as stored; any other is reported to the loader as absent, which
    // is not the same as an empty text.
    std::map<QString, QString> stored;
    std::function<bool(const AlarmConfigs&)> check;
    QStringList warningKeys;  // the keys the warnings name, in order
};

class AlarmSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(AlarmSettings, Load) {
    const auto& p = GetParam();
    // Stands in for the settings store: the loader asks for each key by name and gets nullopt for
    // one that was never written.
    const auto load = parseAlarmSettings([&](const QString& key) -> std::optional<QString> {
        auto it = p.stored.find(key);
        if (it == p.stored.end()) return std::nullopt;
        return it->second;
    });
    EXPECT_TRUE(p.check(load.configs));
    // Stops here on a different count, as the loop indexes both lists together; the warnings are
    // printed to show which key was unexpected.
    ASSERT_EQ(load.warnings.size(), p.warningKeys.size()) << load.warnings.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < p.warningKeys.size(); ++i)
        EXPECT_TRUE(load.warnings[i].contains(p.warningKeys[i])) << load.warnings[i].toStdString();
}

// At namespace scope so that the captureless lambdas of the table can use them.
const auto defaults = defaultAlarmConfigs();
const auto T = static_cast<int>(AlarmId::Temperature);
const auto S = static_cast<int>(AlarmId::Supply);

// A bad value costs its whole alarm but no other: with temperature/high "hot", the valid delay_on
// of 12 is dropped too, while reflected keeps its 2. Limits are checked after the defaults are
// filled in, so a stored high of 19 alone fails against the default low. Warnings come in the
// order of the alarms, not of the sorted keys: temperature before reflected.
INSTANTIATE_TEST_SUITE_P(
    Keys, AlarmSettings,
    ::testing::Values(
        SettingsCase{"nothing_stored_is_the_defaults", {}, [](const AlarmConfigs& c) { return c == defaults; }, {}},
        SettingsCase{"values_taken",
                     {{"temperature/delay_on", "12"},
                      {"temperature/high", " 50.5 "},
                      {"temperature/latch", "true"},
                      {"temperature/severity", "WARNING"},
                      {"supply/enabled", "1"},
                      {"supply/low", "44"}},
                     [](const AlarmConfigs& c) {
                         // The stored texts also show what is tolerated: spaces around a number, a
                         // severity in capitals, and both "true" and "1" for a switch.
                         return c[T].delayOn == 12 && c[T].high == 50.5 && c[T].latch &&
                                c[T].severity == Severity::Warning && c[S].enabled && c[S].low == 44;
                     },
                     {}},
        SettingsCase{"text_for_a_number_keeps_the_whole_alarm_default",
                     {{"temperature/delay_on", "12"}, {"temperature/high", "hot"}, {"reflected/delay_on", "2"}},
                     [](const AlarmConfigs& c) { return c[T] == defaults[T] && c[1].delayOn == 2; },
                     {"temperature/high"}},
        SettingsCase{"negative_delay",
                     {{"unlock/delay_off", "-1"}},
                     [](const AlarmConfigs& c) { return c == defaults; },
                     {"unlock/delay_off"}},
        SettingsCase{"low_above_high",
                     {{"supply/low", "60"}, {"supply/high", "50"}},
                     [](const AlarmConfigs& c) { return c[S] == defaults[S]; },
                     {"supply/low"}},
        SettingsCase{"high_below_the_default_low_names_the_stored_key",
                     {{"supply/high", "19"}},
                     [](const AlarmConfigs& c) { return c[S] == defaults[S]; },
                     {"supply/high"}},
        SettingsCase{"bad_severity_and_bool_each_one_warning",
                     {{"silence/severity", "loud"}, {"current/enabled", "maybe"}},
                     [](const AlarmConfigs& c) { return c == defaults; },
                     {"current/enabled", "silence/severity"}},
        SettingsCase{"not_a_finite_number",
                     {{"temperature/high", "inf"}, {"reflected/high", "nan"}},
                     [](const AlarmConfigs& c) { return c == defaults; },
                     {"temperature/high", "reflected/high"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Guards the pairing of fieldText with the parser: whatever one writes, the other must accept
// under the same key.
TEST(AlarmSettings, EveryFieldTextReadsBackAsTheSameValue) {
    const AlarmConfigs c = defaultAlarmConfigs();
    std::map<QString, QString> stored;
    for (int i = 0; i < kAlarmCount; ++i)
        for (const AlarmField& f : alarmFields(static_cast<AlarmId>(i)))
            stored[QLatin1String(alarmName(static_cast<AlarmId>(i))) + QLatin1Char('/') + QLatin1String(f.name)] =
                fieldText(c[i], f);
    // at() throws for a key that alarmFields did not list, so a field known only to the parser
    // fails the test.
    const auto load = parseAlarmSettings([&](const QString& key) -> std::optional<QString> { return stored.at(key); });
    // Needed beside the comparison below: a rejected text falls back to the default, which is the
    // very value stored here, so only the warning would show it.
    EXPECT_TRUE(load.warnings.isEmpty());
    EXPECT_TRUE(load.configs == c);
}

}  // namespace
}  // namespace txw
