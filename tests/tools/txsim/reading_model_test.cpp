// The simulated transmitter's readings: near the set-points, bent as each scenario wants, and
// repeatable from a seed.
#include "tools/txsim/reading_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace txsim {
namespace {

const Setpoints kDefault{true, 9870, 500, 50, 50};
constexpr double kTick = 1.0;

// Runs the model for `seconds` in ticks, handing each reading to `check` with its time.
void run(ReadingModel& model, double seconds, const std::function<void(const Readings&, double)>& check,
         double tick = kTick) {
    for (double t = 0; t <= seconds; t += tick) {
        check(model.readings(), t);
        model.step(tick);
    }
}

double share(const Readings& r) { return static_cast<double>(r.reflect) / r.forward; }

TEST(TxsimReadingModel, NormalReadingsStayNearTheSetpoints) {
    ReadingModel model(Scenario::Normal, 42, kDefault, 1);
    run(model, 600, [](const Readings& r, double t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(r.id, 1);
        EXPECT_TRUE(r.onAir);
        EXPECT_TRUE(r.locked);
        EXPECT_EQ(r.freq, 9870);
        EXPECT_NEAR(r.forward, 5000, 100);  // tenths of a W: 500 W within 2 %
        EXPECT_GE(share(r), 0.01);
        EXPECT_LE(share(r), 0.03);
        EXPECT_LT(r.temp, 450);
        EXPECT_GT(r.temp, 270);
        EXPECT_NEAR(r.volt, 475, 5);
        // Current matches the power at the supply voltage.
        EXPECT_NEAR(r.current / 10.0 * r.volt / 10.0 * 0.72, r.forward / 10.0, 0.05 * r.forward / 10.0);
        for (auto level : {r.mod, r.left, r.right}) {
            EXPECT_GE(level, 30);
            EXPECT_LE(level, 100);
        }
    });
}

TEST(TxsimReadingModel, LevelsWanderRatherThanSitStill) {
    ReadingModel model(Scenario::Normal, 7, kDefault, 1);
    std::set<std::uint16_t> mods, forwards;
    run(model, 120, [&](const Readings& r, double) {
        mods.insert(r.mod);
        forwards.insert(r.forward);
    });
    EXPECT_GT(mods.size(), 10u);
    EXPECT_GT(forwards.size(), 10u);
}

TEST(TxsimReadingModel, SameSeedRepeatsDifferentSeedDiffers) {
    auto sequence = [](std::uint32_t seed) {
        ReadingModel model(Scenario::Normal, seed, kDefault, 1);
        std::vector<Readings> out;
        run(model, 30, [&](const Readings& r, double) { out.push_back(r); });
        return out;
    };
    EXPECT_EQ(sequence(5), sequence(5));
    EXPECT_NE(sequence(5), sequence(6));
}

struct ScenarioCase {
    const char* name;
    Scenario scenario;
    // Must hold for every reading from `from` seconds on.
    double from;
    std::function<bool(const Readings&)> holds;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ScenarioCase& c, std::ostream* os) { *os << c.name; }

class TxsimReadingModelScenario : public testing::TestWithParam<ScenarioCase> {};

TEST_P(TxsimReadingModelScenario, HoldsForTheWholeRun) {
    const auto& c = GetParam();
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        ReadingModel model(c.scenario, seed, kDefault, 1);
        run(
            model, 300,
            [&](const Readings& r, double t) {
                if (t >= c.from) {
                    EXPECT_TRUE(c.holds(r)) << "seed " << seed << " at " << t << " s";
                }
            },
            0.25);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TxsimReadingModelScenario,
    testing::Values(
        ScenarioCase{"overheat_passes_45_within_5_s_and_stays", Scenario::Overheat, 5.0,
                     [](const Readings& r) { return r.temp > 450; }},
        ScenarioCase{"high_vswr_reflects_over_6_percent", Scenario::HighVswr, 0.0,
                     [](const Readings& r) { return r.reflect * 100 > 6 * r.forward && r.onAir && r.locked; }},
        ScenarioCase{"off_air", Scenario::OffAir, 0.0,
                     [](const Readings& r) { return !r.onAir && r.forward == 0 && r.mod == 0 && r.locked; }},
        ScenarioCase{"unlock", Scenario::Unlock, 0.0,
                     [](const Readings& r) { return !r.locked && r.onAir && r.freq == 9870; }},
        ScenarioCase{"garbage_reads_as_normal", Scenario::Garbage, 0.0,
                     [](const Readings& r) { return r.onAir && r.locked && r.temp < 450; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The slow failures: healthy until --failure-after, then a steady drift at the stated pace, past
// the alarm's level. Paces measured over ten minutes of model time in one-minute steps (the
// speed-up of --speed).
TEST(TxsimReadingModel, SlowFailuresDriftAtTheirPaceAfterTheirStart) {
    struct Case {
        const char* name;
        Scenario scenario;
        std::function<double(const Readings&)> value;
        double perMinute;
        double tolerance;
        double beyond;  // a value past the alarm's level (signed: below for a falling one)
    };
    const Case cases[] = {
        {"fan-failure", Scenario::FanFailure, [](const Readings& r) { return r.temp / 10.0; }, 0.5, 0.03, 45.0},
        {"icing", Scenario::Icing, [](const Readings& r) { return share(r) * 100; }, 0.1, 0.02, 6.0},
        {"supply-sag", Scenario::SupplySag, [](const Readings& r) { return r.volt / 10.0; }, -0.2, 0.02, -40.0},
    };
    for (const Case& c : cases) {
        ReadingModel model(c.scenario, 5, kDefault, 1);
        model.setFailureAfter(600);
        const auto advance = [&](int minutes) {
            for (int m = 0; m < minutes; ++m) model.step(60);
        };
        // The mean of half a minute of readings, a second apart.
        const auto mean = [&] {
            double sum = 0;
            for (int i = 0; i < 30; ++i) {
                sum += c.value(model.readings());
                model.step(1);
            }
            return sum / 30;
        };
        advance(2);
        const double healthy = mean();
        advance(7);
        EXPECT_NEAR(mean(), healthy, 0.5) << c.name << " before the failure";
        advance(1);
        const double start = mean();
        advance(40);
        EXPECT_NEAR((mean() - start) / 41, c.perMinute, c.tolerance) << c.name;
        advance(60);
        const double late = c.value(model.readings());
        EXPECT_TRUE(c.beyond > 0 ? late > c.beyond : late < -c.beyond) << c.name << " ends at " << late;
        EXPECT_TRUE(model.readings().onAir && model.readings().locked) << c.name;
    }
}

TEST(TxsimReadingModel, OverheatIsNotThereAtTheStart) {
    ReadingModel model(Scenario::Overheat, 1, kDefault, 1);
    EXPECT_LT(model.readings().temp, 450);
}

TEST(TxsimReadingModel, SetpointsChangeTheReadings) {
    ReadingModel model(Scenario::Normal, 9, kDefault, 1);
    const std::uint16_t coolTemp = model.readings().temp;

    model.apply({true, 10450, 1000, 100, 45});
    EXPECT_EQ(model.readings().freq, 10450);  // at once and exactly
    run(model, 20, [](const Readings&, double) {});
    EXPECT_NEAR(model.readings().forward, 10000, 200);
    // The heat sink follows slowly: warmer, but not yet at its new level.
    const std::uint16_t warmer = model.readings().temp;
    EXPECT_GT(warmer, coolTemp + 5);
    run(model, 600, [](const Readings&, double) {});
    EXPECT_GT(model.readings().temp, warmer + 10);

    model.apply({false, 10450, 1000, 100, 45});
    EXPECT_FALSE(model.readings().onAir);
    run(model, 20, [](const Readings&, double) {});
    EXPECT_LT(model.readings().forward, 10);
    EXPECT_EQ(model.readings().mod, 0);
    EXPECT_LT(model.readings().current, 10);
}

TEST(TxsimReadingModel, SignedFieldsStayBelow32768) {
    // A frequency set-point the station's signed reading could not show.
    ReadingModel model(Scenario::Normal, 3, {true, 65535, 6553, 100, 50}, 1);
    EXPECT_EQ(model.readings().freq, 32767);
    model.setIdentifier(40000);
    EXPECT_EQ(model.readings().id, 1);
    model.setIdentifier(258);
    EXPECT_EQ(model.readings().id, 258);
    model.setIdentifier(32767);
    EXPECT_EQ(model.readings().id, 32767);
}

}  // namespace
}  // namespace txsim
