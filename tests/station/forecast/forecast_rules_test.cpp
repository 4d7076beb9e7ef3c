// The early warning over synthetic series, a second at a time: what is raised, when, with which
// ETA, and what clears it. The alarm beside it is a plain one: above (or below) its level for
// five seconds.
#include "station/forecast/forecast_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>

// Readable texts in the failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace txw::forecast {
namespace {

constexpr double kAlarmDelaySec = 5.0;

// What one simulated run produced. raisedAt pairs with raisedEta and clearedAt with clearReasons,
// index by index, while transitions keeps both kinds in order. alarmRaisedAt is set once and
// stays, so the simulated alarm never resets.
struct Outcome {
    std::vector<Transition> transitions;
    std::optional<double> alarmRaisedAt;  // seconds
    std::vector<double> raisedAt;         // seconds of each forecast.raised
    std::vector<double> clearedAt;
    std::vector<QString> clearReasons;
    std::vector<double> raisedEta;  // its ETA in seconds
};

// One reading a second of `value(t)` (nothing where it gives no value) for `seconds`, the
// target's alarm at `high` / `low`.
Outcome simulate(Target target, const std::function<std::optional<double>(double)>& value, double seconds,
                 std::optional<double> high, std::optional<double> low = {}, Settings settings = defaultSettings(),
                 const std::function<double(double)>& forwardWatts = {}) {
    Engine engine(settings);
    Outcome out;
    // Second at which the value went beyond a level; -1 while it is within.
    double beyondSince = -1;
    const qint64 origin = 1'800'000'000'000;  // any moment
    for (int s = 0; s < static_cast<int>(seconds); ++s) {
        const qint64 now = origin + s * 1000LL;
        // Called exactly once for each second, in order; series that draw noise or keep a running
        // state depend on that.
        const std::optional<double> v = value(s);
        TxReadings r;
        // A second without a value adds no reading, but the engine is still evaluated below, so
        // time passes for it during a gap. beyondSince also keeps its value across the gap.
        if (v) {
            r.valid = true;
            // Power is in tenths of a watt: 5000 is the 500 W that the reflected share below is
            // worked out from.
            r.forward = forwardWatts ? static_cast<int>(std::lround(forwardWatts(s) * 10)) : 5000;
            switch (target) {
            case Target::Temperature:
                r.temp = static_cast<int>(std::lround(*v * 10));
                break;
            // A share of 3 % is 15 W of the 500 W, so 3.0 * 50 gives 150 tenths.
            case Target::Reflected:
                r.reflect = static_cast<int>(std::lround(*v * 50));  // of 500 W: percent * 5 W
                break;
            case Target::Supply:
                r.volt = static_cast<int>(std::lround(*v * 10));
                break;
            case Target::Current:
                r.current = static_cast<int>(std::lround(*v * 10));
                break;
            case Target::ForwardLow:
                // Replaces the forward power set above, because here it is the watched value
                // itself.
                r.forward = static_cast<int>(std::lround(*v * 10));
                break;
            }
            engine.add(r, now);
            // The simulated alarm judges the unrounded value, and a value exactly at the level is
            // not beyond it.
            const bool beyond = (high && *v > *high) || (low && *v < *low);
            if (!beyond) beyondSince = -1;
            if (beyond && beyondSince < 0) beyondSince = s;
            // Beyond from second 100 without a break, the alarm raises at second 105.
            if (beyond && !out.alarmRaisedAt && s - beyondSince >= kAlarmDelaySec) out.alarmRaisedAt = s;
        }
        AlarmSides sides{};
        // Built after the alarm check, so the engine learns of a raised alarm in the same second.
        // The sides of the other targets stay at their defaults.
        sides[static_cast<int>(target)] = AlarmSide{true, high, low, out.alarmRaisedAt.has_value()};
        for (const Transition& t : engine.evaluate(sides, now)) {
            out.transitions.push_back(t);
            if (t.kind == Transition::Raised) {
                out.raisedAt.push_back(s);
                out.raisedEta.push_back(t.forecast.etaSeconds);
            } else {
                out.clearedAt.push_back(s);
                out.clearReasons.push_back(t.reason);
            }
        }
    }
    return out;
}

// The generator is passed by reference so that its sequence moves on. With the fixed seeds of the
// tests, a run repeats the same noise on the same standard library.
double noisy(std::mt19937& rng, double sigma) { return std::normal_distribution<double>(0.0, sigma)(rng); }

TEST(ForecastRule, QuietSeriesRaiseNothing) {
    struct Case {
        const char* name;
        std::function<std::optional<double>(double)> value;
        std::function<double(double)> forwardWatts = {};
    };
    // Shared by all the cases, so adding, dropping or reordering one changes the noise of those
    // after it.
    std::mt19937 rng(7);
    // Goes with the settling heat sink. That curve starts out at 7.5 / 480 C a second, about 0.94
    // C a minute; drawn on as a straight line it would pass 45 C within ten minutes, though it
    // really ends at 43.5.
    const auto powerUp = [](double t) { return t < 1800 ? 400.0 : 1000.0; };
    const Case cases[] = {
        {"steady with noise", [&](double) { return 38.0 + noisy(rng, 0.08); }},
        {"steady near the level", [&](double) { return 44.0 + noisy(rng, 0.15); }},
        // A change of power: the heat sink settles 7 degrees higher, just under the level.
        {"step that stays under the level", [&](double t) { return t < 1800 ? 36.0 : 43.5 + noisy(rng, 0.08); }},
        {"heat sink settling after a change of power",
         [&](double t) { return t < 1800 ? 36.0 : 43.5 - 7.5 * std::exp(-(t - 1800) / 480.0) + noisy(rng, 0.08); },
         powerUp},
        // The daily cycle of the room: its steepest rise and its top.
        {"daily cycle", [&](double t) { return 40.0 + 4.0 * std::sin(t * 2 * M_PI / 86400) + noisy(rng, 0.08); }},
    };
    for (const Case& c : cases) {
        // Six hours are a quarter of the sine: it starts at 40 C at its steepest, about 0.017 C a
        // minute, and ends at the top of 44 C. The other cases run two hours.
        const bool day = c.name == std::string("daily cycle");
        const Outcome r =
            simulate(Target::Temperature, c.value, day ? 21600 : 7200, 45.0, {}, defaultSettings(), c.forwardWatts);
        EXPECT_TRUE(r.transitions.empty()) << c.name << ": " << r.transitions.size() << " transitions, first at "
                                           << (r.raisedAt.empty() ? -1 : r.raisedAt[0]);
        EXPECT_FALSE(r.alarmRaisedAt) << c.name;
    }
}

// A fan stops: after half an hour at 33 C the temperature climbs 0.5 C a minute to the alarm.
TEST(ForecastRule, RampToTheLevelRaisesOnceBeforeTheAlarmWithAFairEta) {
    std::mt19937 rng(11);
    const double start = 1800, rate = 0.5 / 60, from = 33.0, level = 45.0;
    // 12 C at 0.5 C a minute take 1440 s, so the noise-free line meets the level at second 3240.
    // The run goes on for 1800 s more to show that the forecast does not come back.
    const double crossing = start + (level - from) / rate;
    const Outcome r = simulate(
        Target::Temperature,
        [&](double t) { return (t < start ? from : from + rate * (t - start)) + noisy(rng, 0.08); }, crossing + 1800,
        level);
    // An assertion that stops the test, because the lines below read the first elements.
    ASSERT_EQ(r.raisedAt.size(), 1u);
    ASSERT_TRUE(r.alarmRaisedAt);
    EXPECT_LT(r.raisedAt[0], *r.alarmRaisedAt);
    // With the alarm due around second 3245, the forecast has to be up by about 2645.
    EXPECT_GE(*r.alarmRaisedAt - r.raisedAt[0], 600) << "lead time in seconds";
    const double truth = crossing - r.raisedAt[0];
    // The estimate is held against the noise-free crossing with a margin of a fifth: raised 900 s
    // ahead, it may say 720 to 1080 s.
    EXPECT_NEAR(r.raisedEta[0], truth, 0.2 * truth);
    // The alarm takes over: the forecast clears once, and stays cleared while the alarm is on.
    ASSERT_EQ(r.clearedAt.size(), 1u);
    EXPECT_GE(r.clearedAt[0], *r.alarmRaisedAt);
    EXPECT_EQ(r.clearReasons[0], QStringLiteral("the alarm has raised"));
    // The first transition is the raise, as only an active forecast can clear.
    const Forecast& f = r.transitions[0].forecast;
    EXPECT_EQ(f.level, 45.0);
    EXPECT_NEAR(f.ratePerMin, 0.5, 0.1);
}

TEST(ForecastRule, RampThatLevelsOffClears) {
    std::mt19937 rng(3);
    const Outcome r = simulate(
        Target::Temperature,
        [&](double t) {
            const double climb = std::clamp(t - 1800, 0.0, 1200.0);  // 20 min at 0.5 C/min: 33 -> 43
            return 33.0 + climb * 0.5 / 60 + noisy(rng, 0.08);
        },
        7200, 45.0);
    ASSERT_EQ(r.raisedAt.size(), 1u);
    ASSERT_EQ(r.clearedAt.size(), 1u);
    // The climb ends at second 1800 + 1200 = 3000, so an earlier clear would mean the forecast was
    // dropped while the temperature still rose.
    EXPECT_GT(r.clearedAt[0], 3000);
    EXPECT_EQ(r.clearReasons[0], QStringLiteral("the rise has stopped"));
    // The series stays at 43 C, two degrees short, so it is the flattening and not the alarm that
    // clears the forecast.
    EXPECT_FALSE(r.alarmRaisedAt);
}

TEST(ForecastRule, HalfEmptyWindowGivesNoForecast) {
    std::mt19937 rng(5);
    // The same fan failure, but readings come only every other half minute.
    const Outcome r = simulate(
        Target::Temperature,
        [&](double t) -> std::optional<double> {
            // Seconds 0 to 29 have readings, 30 to 59 have none, and so on: 45 / 30 gives 1, which
            // is odd, so nothing comes.
            if (static_cast<int>(t / 30) % 2 == 1) return std::nullopt;
            return (t < 1800 ? 33.0 : 33.0 + (t - 1800) * 0.5 / 60) + noisy(rng, 0.08);
        },
        3800, 45.0);
    EXPECT_TRUE(r.raisedAt.empty());
    // The alarm needs only five seconds beyond the level, which fit into one half minute of
    // readings. This shows that the level was really reached while no forecast was given.
    EXPECT_TRUE(r.alarmRaisedAt);
}

TEST(ForecastRule, GapInTheReadingsClearsAnActiveForecast) {
    std::mt19937 rng(9);
    const Outcome r = simulate(
        Target::Temperature,
        [&](double t) -> std::optional<double> {
            if (t > 2700 && t < 3300) return std::nullopt;  // ten minutes without telemetry
            // At 0.3 C a minute the level would be met at second 4200, after the end of the run,
            // so the alarm cannot be what clears the forecast. At the start of the gap the series
            // stands at 37.5 C.
            return (t < 1800 ? 33.0 : 33.0 + (t - 1800) * 0.3 / 60) + noisy(rng, 0.08);
        },
        3400, 45.0);
    ASSERT_GE(r.raisedAt.size(), 1u);
    ASSERT_GE(r.clearedAt.size(), 1u);
    EXPECT_EQ(r.clearReasons[0], QStringLiteral("too few readings"));
    // The raise has to come before the gap starts, otherwise the clear would not be the gap's
    // doing.
    EXPECT_LT(r.raisedAt[0], 2700);
}

TEST(ForecastRule, SlowFailuresOfTheOtherReadings) {
    struct Case {
        const char* name;
        Target target;
        std::function<std::optional<double>(double)> value;
        std::optional<double> high, low;
        bool rising;
    };
    std::mt19937 rng(13);
    // The reflected share as a healthy antenna gives it: a walk from one side of a 1.6-point
    // band to the other within a minute.
    double walk = 0;
    const auto wander = [&] {
        walk += noisy(rng, 0.2);
        // Reflects the walk at the edge of its band: 0.9 becomes 0.7, and -0.9 becomes -0.7.
        // Clamping would make it stick to the edge instead.
        if (walk > 0.8) walk = 1.6 - walk;
        if (walk < -0.8) walk = -1.6 - walk;
        return walk;
    };
    // Each series is flat for half an hour and then drifts. Without noise they meet their levels
    // at second 4200 (both icing cases), 4050 (supply), 3300 (current) and 3270 (amplifier), well
    // inside the 7200 s of the run.
    const Case cases[] = {
        {"icing under a wandering share",
         Target::Reflected,
         [&](double t) { return 2.0 + std::max(0.0, t - 1800) * 0.1 / 60 + wander(); },
         6.0,
         {},
         true},
        {"icing",
         Target::Reflected,
         [&](double t) { return 2.0 + std::max(0.0, t - 1800) * 0.1 / 60 + noisy(rng, 0.1); },
         6.0,
         {},
         true},
        {"sagging supply", Target::Supply,
         [&](double t) { return 47.5 - std::max(0.0, t - 1800) * 0.2 / 60 + noisy(rng, 0.05); }, 56.0, 40.0, false},
        {"creeping current",
         Target::Current,
         [&](double t) { return 15.0 + std::max(0.0, t - 1800) * 0.2 / 60 + noisy(rng, 0.03); },
         20.0,
         {},
         true},
        {"failing amplifier",
         Target::ForwardLow,
         [&](double t) { return 500.0 - std::max(0.0, t - 1800) * 20.0 / 60 + noisy(rng, 1.0); },
         {},
         10.0,
         false},
    };
    for (const Case& c : cases) {
        const Outcome r = simulate(c.target, c.value, 7200, c.high, c.low);
        ASSERT_EQ(r.raisedAt.size(), 1u) << c.name;
        ASSERT_TRUE(r.alarmRaisedAt) << c.name;
        EXPECT_GE(*r.alarmRaisedAt - r.raisedAt[0], 600) << c.name;
        // The sign of the rate tells the direction, so a falling reading must report a negative
        // one.
        EXPECT_EQ(r.transitions[0].forecast.ratePerMin > 0, c.rising) << c.name;
        // The supply has levels on both sides, 56 and 40; falling, it must name the lower one.
        EXPECT_EQ(r.transitions[0].forecast.level, c.rising ? *c.high : *c.low) << c.name;
    }
}

TEST(ForecastRule, NothingWhereTheAlarmOrTheForecastIsOff) {
    // Climbs 1 C a minute from second 600 and passes 45 C at 1320, inside the 1500 s, so it is the
    // setting and not the series that keeps the forecast away.
    const auto ramp = [](double t) { return 33.0 + std::max(0.0, t - 600) * 1.0 / 60; };
    Settings off = defaultSettings();
    off.enabled = false;
    EXPECT_TRUE(simulate(Target::Temperature, ramp, 1500, 45.0, {}, off).raisedAt.empty());
    Settings targetOff = defaultSettings();
    targetOff.targets[static_cast<int>(Target::Temperature)].enabled = false;
    EXPECT_TRUE(simulate(Target::Temperature, ramp, 1500, 45.0, {}, targetOff).raisedAt.empty());
    // An alarm without a level has nothing to head for.
    EXPECT_TRUE(simulate(Target::Temperature, ramp, 1500, std::nullopt).raisedAt.empty());
}

TEST(ForecastRule, SwitchingOffClearsAnActiveForecast) {
    Engine engine;
    AlarmSides sides{};
    // Index 0 is the temperature, the target asked for below. The last member stays false for the
    // whole run: although the reading reaches 45.0 C at second 1320, no raised alarm clears the
    // forecast.
    sides[0] = AlarmSide{true, 45.0, {}, false};
    const qint64 origin = 1'000'000'000'000;
    std::vector<Transition> seen;
    for (int s = 0; s < 1500; ++s) {
        TxReadings r;
        r.valid = true;
        // Integer division gives steps of a tenth of a degree every 6 s: at second 1200 the
        // reading is 330 + 100 = 430, or 43.0 C.
        r.temp = static_cast<int>(330 + std::max(0, s - 600) / 6);  // 1 C/min after ten minutes
        engine.add(r, origin + s * 1000LL);
        for (const auto& t : engine.evaluate(sides, origin + s * 1000LL)) seen.push_back(t);
    }
    // Exactly one transition means raised and not cleared since, the state the switch-off needs.
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(engine.active(Target::Temperature));
    EXPECT_EQ(engine.activeForecasts().size(), 1u);
    Settings off = defaultSettings();
    off.enabled = false;
    // One second after the last reading. reconfigure returns the clears itself, so a caller must
    // pass them on as it does those of evaluate.
    const auto cleared = engine.reconfigure(off, origin + 1500'000);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].kind, Transition::Cleared);
    EXPECT_FALSE(engine.active(Target::Temperature));
}

TEST(ForecastRule, TextOfARaise) {
    Forecast f;
    f.target = Target::Temperature;
    f.reading = 51.2;
    f.ratePerMin = 0.6;
    f.level = 60;
    f.etaSeconds = 900;
    // 900 s are given as 15 min, and the level of 60 is written without decimals.
    EXPECT_EQ(raisedText(f),
              QStringLiteral("temperature 51.2 °C rising 0.6 °C/min: alarm level 60 °C in about 15 min"));
    // The same object is used again, so each field the text depends on is set anew. 44.06 is
    // rounded to 44.1, the negative rate turns into "falling" with its sign dropped, and 20 s fall
    // under the wording for less than a minute.
    f.target = Target::Supply;
    f.reading = 44.06;
    f.ratePerMin = -0.2;
    f.level = 40;
    f.etaSeconds = 20;
    EXPECT_EQ(raisedText(f), QStringLiteral("supply 44.1 V falling 0.2 V/min: alarm level 40 V in less than a minute"));
}

TEST(ForecastRule, ValuesOfTheTargets) {
    TxReadings r;
    r.valid = true;
    // The readings are whole tenths, so 412 is 41.2 C. The reflected share is a ratio: 150 of 5000
    // is 3 %.
    r.temp = 412;
    r.forward = 5000;
    r.reflect = 150;
    r.volt = 475;
    r.current = 151;
    EXPECT_DOUBLE_EQ(*targetValue(Target::Temperature, r), 41.2);
    EXPECT_DOUBLE_EQ(*targetValue(Target::Reflected, r), 3.0);
    EXPECT_DOUBLE_EQ(*targetValue(Target::Supply, r), 47.5);
    EXPECT_DOUBLE_EQ(*targetValue(Target::Current, r), 15.1);
    EXPECT_DOUBLE_EQ(*targetValue(Target::ForwardLow, r), 500.0);
    // Without forward power there is nothing to divide by, so the share has no value instead of
    // zero or infinity.
    r.forward = 0;
    EXPECT_FALSE(targetValue(Target::Reflected, r));
    // The temperature is still 412 here; the invalid flag alone withholds it.
    r.valid = false;
    EXPECT_FALSE(targetValue(Target::Temperature, r));
}

TEST(ForecastSettings, BadValuesTakeTheirDefaultWithOneWarningNamingTheKey) {
    struct Case {
        QString key, text;
        bool usable;
    };
    // Covers a text that is no number or switch, values too small or too large, a negative rate
    // and NaN, which needs care because every ordered comparison with it is false.
    const Case cases[] = {
        {"Enabled", "false", true},
        {"Enabled", "maybe", false},
        {"temperature/enabled", "no", true},
        {"temperature/window_min", "20", true},
        {"temperature/window_min", "0.5", true},
        {"temperature/window_min", "0.01", false},
        {"temperature/window_min", "1000", false},
        {"reflected/horizon_min", "0", false},
        {"reflected/horizon_min", "45", true},
        {"supply/min_rate", "-0.1", false},
        {"supply/min_rate", "nan", false},
        {"current/min_rate", "0.3", true},
        {"forward_low/window_min", "ten", false},
    };
    for (const Case& c : cases) {
        // Answers for one key only; the empty optional stands for a key that is not set, which
        // takes its default without a warning.
        const SettingsLoad load = parseSettings([&](const QString& key) -> std::optional<QString> {
            if (key == c.key) return c.text;
            return std::nullopt;
        });
        if (c.usable) {
            EXPECT_TRUE(load.warnings.isEmpty()) << qPrintable(c.key) << "=" << qPrintable(c.text);
            // A usable text must differ from the default, or the check could not tell that it was
            // taken over. Keep that in mind when adding a case.
            EXPECT_NE(load.settings, defaultSettings()) << qPrintable(c.key);
        } else {
            ASSERT_EQ(load.warnings.size(), 1) << qPrintable(c.key) << "=" << qPrintable(c.text);
            // Only the start is fixed, for example "[Forecast] supply/min_rate:"; the wording
            // after it is free to change.
            EXPECT_TRUE(load.warnings[0].startsWith(QStringLiteral("[Forecast] ") + c.key + QLatin1Char(':')))
                << qPrintable(load.warnings[0]);
            EXPECT_EQ(load.settings, defaultSettings()) << qPrintable(c.key);
        }
    }
    // The other keys of the same target keep what they say.
    const SettingsLoad mixed = parseSettings([](const QString& key) -> std::optional<QString> {
        // One bad and one good key of the same target: the window falls back to its default while
        // the rate of 0.4 is kept, with one warning in all.
        if (key == QStringLiteral("temperature/window_min")) return QStringLiteral("x");
        if (key == QStringLiteral("temperature/min_rate")) return QStringLiteral("0.4");
        return std::nullopt;
    });
    EXPECT_EQ(mixed.warnings.size(), 1);
    EXPECT_EQ(mixed.settings.targets[0].minRate, 0.4);
    EXPECT_EQ(mixed.settings.targets[0].windowMin, defaultSettings().targets[0].windowMin);
}

}  // namespace
}  // namespace txw::forecast
