// The early warning measured offline: synthetic transmitters, a second at a time, through the
// station's own forecast rules at their built-in settings, with no waiting on a clock. Prints
// the lead time of each slow failure before its alarm, and the forecasts raised over healthy
// days (noise, the daily cycle of the room, changes of power), as a Markdown table.
//   txwatch-forecast-eval [days]   (default 30)
#include "station/forecast/forecast_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace txw::forecast;

// A transmitter as the field knows it: a heat sink with a time constant of eight minutes,
// 12 C above the room at 1 kW, a 48 V supply that sags a volt at full load, a reflected share
// wandering between 1.2 % and 2.8 %.
struct Plant {
    std::mt19937 rng;
    double room = 25, forward = 500, targetForward = 500, temp = 31, ratio = 0.02;
    double fanStopped = -1, icing = -1, sag = -1;  // seconds since each failure began, -1: none
    explicit Plant(unsigned seed) : rng(seed) {}
    double noise(double sigma) { return std::normal_distribution<double>(0, sigma)(rng); }

    txw::TxReadings step(double t) {
        constexpr double kSinkTau = 480, kPowerTau = 1.5;
        // The room: 25 C +- 4 over the day, warmest in the afternoon.
        room = 25 + 4 * std::sin((t / 86400.0 - 0.375) * 2 * M_PI);
        forward += (targetForward - forward) * (1 - std::exp(-1 / kPowerTau));
        const double goal = room + 12 * forward / 1000;
        if (fanStopped >= 0) {
            temp += 0.5 / 60;
            fanStopped += 1;
        } else {
            temp += (goal - temp) * (1 - std::exp(-1 / kSinkTau));
        }
        const double ice = icing >= 0 ? (icing += 1) * 0.001 / 60 : 0;
        ratio += noise(0.002);
        const double lo = 0.012 + ice, hi = 0.028 + ice;
        if (ratio < lo) ratio = 2 * lo - ratio;
        if (ratio > hi) ratio = 2 * hi - ratio;
        ratio = std::clamp(ratio, lo, hi);
        const double volt = 48 - forward / 1000 - (sag >= 0 ? (sag += 1) * 0.2 / 60 : 0) + noise(0.05);
        const double shownForward = forward * (1 + noise(0.002));
        txw::TxReadings r;
        r.valid = true;
        r.forward = static_cast<int>(std::lround(shownForward * 10));
        r.reflect = static_cast<int>(std::lround(shownForward * ratio * 10));
        r.temp = static_cast<int>(std::lround((temp + noise(0.08)) * 10));
        r.volt = static_cast<int>(std::lround(volt * 10));
        r.current = static_cast<int>(std::lround((shownForward / (volt * 0.72) + 0.5 + noise(0.03)) * 10));
        return r;
    }
};

// The alarms at their levels: the built-in ones for temperature (45 C) and reflected (6 %),
// and the ones a 1 kW transmitter's engineer sets for the others.
AlarmSides levels() {
    AlarmSides s{};
    s[static_cast<int>(Target::Temperature)] = {true, 45.0, std::nullopt, false};
    s[static_cast<int>(Target::Reflected)] = {true, 6.0, std::nullopt, false};
    s[static_cast<int>(Target::Supply)] = {true, 56.0, 40.0, false};
    s[static_cast<int>(Target::Current)] = {true, 35.0, std::nullopt, false};
    s[static_cast<int>(Target::ForwardLow)] = {true, std::nullopt, 100.0, false};
    return s;
}

bool beyond(const AlarmSide& a, std::optional<double> v) {
    return v && ((a.high && *v > *a.high) || (a.low && *v < *a.low));
}

struct Outcome {
    int raised = 0;
    double firstRaise = -1;
    double alarmAt = -1;
};

// Runs `plant` for `seconds`; `shape(plant, t)` changes it as the scenario wants. Alarms raise
// after five seconds beyond their level; the rules are evaluated every `every` seconds.
std::array<Outcome, kTargetCount> run(Plant& plant, double seconds, const std::function<void(Plant&, double)>& shape,
                                      int every) {
    Engine engine;
    AlarmSides sides = levels();
    std::array<double, kTargetCount> beyondSince;
    beyondSince.fill(-1);
    std::array<Outcome, kTargetCount> out{};
    const qint64 origin = 1'767'225'600'000;  // a midnight
    for (long s = 0; s < static_cast<long>(seconds); ++s) {
        shape(plant, static_cast<double>(s));
        const txw::TxReadings r = plant.step(static_cast<double>(s));
        const qint64 now = origin + s * 1000;
        engine.add(r, now);
        for (int i = 0; i < kTargetCount; ++i) {
            const bool b = beyond(sides[i], targetValue(static_cast<Target>(i), r));
            if (!b)
                beyondSince[i] = -1;
            else if (beyondSince[i] < 0)
                beyondSince[i] = static_cast<double>(s);
            if (b && !sides[i].active && s - beyondSince[i] >= 5) {
                sides[i].active = true;
                out[i].alarmAt = static_cast<double>(s);
            }
        }
        if (s % every != 0) continue;
        for (const Transition& t : engine.evaluate(sides, now)) {
            if (t.kind != Transition::Raised) continue;
            Outcome& o = out[static_cast<int>(t.forecast.target)];
            if (o.firstRaise < 0) o.firstRaise = static_cast<double>(s);
            ++o.raised;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int days = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::printf("| Case | Forecasts raised | Lead time before the alarm |\n|---|---|---|\n");
    struct Failure {
        const char* name;
        Target target;
        double forward;
        std::function<void(Plant&)> begin;
    };
    const Failure failures[] = {
        {"fan failure at 500 W (0.5 C/min)", Target::Temperature, 500, [](Plant& p) { p.fanStopped = 0; }},
        {"fan failure at 1 kW (0.5 C/min)", Target::Temperature, 1000, [](Plant& p) { p.fanStopped = 0; }},
        {"icing (0.1 %/min)", Target::Reflected, 500, [](Plant& p) { p.icing = 0; }},
        {"sagging supply (0.2 V/min)", Target::Supply, 500, [](Plant& p) { p.sag = 0; }},
    };
    for (const Failure& f : failures) {
        double worst = 1e9, sum = 0;
        int seeds = 0, missed = 0, mostRaises = 0;
        for (unsigned seed = 1; seed <= 10; ++seed) {
            Plant plant(seed);
            plant.forward = plant.targetForward = f.forward;
            plant.temp = 25 + 12 * f.forward / 1000;
            // Two hours of health (from a random hour of the day), then the failure for up to three.
            const double start = 7200;
            const auto out = run(
                plant, start + 3 * 3600,
                [&](Plant& p, double t) {
                    if (t == start) f.begin(p);
                },
                1);
            const Outcome& o = out[static_cast<int>(f.target)];
            ++seeds;
            mostRaises = std::max(mostRaises, o.raised);
            if (o.firstRaise < 0 || o.alarmAt < 0 || o.firstRaise > o.alarmAt) {
                ++missed;
                continue;
            }
            const double lead = (o.alarmAt - o.firstRaise) / 60;
            worst = std::min(worst, lead);
            sum += lead;
        }
        if (missed == seeds)
            std::printf("| %s, %d seeds | none before the alarm | none |\n", f.name, seeds);
        else
            std::printf(
                "| %s, %d seeds | %d of %d before the alarm, at most %d a run | %.1f min at least, %.1f min on "
                "average |\n",
                f.name, seeds, seeds - missed, seeds, mostRaises, worst, sum / (seeds - missed));
    }
    // Healthy days: the power set between 300 W and 1 kW every one to eight hours.
    Plant plant(2026);
    std::mt19937 changes(7);
    double next = 3600;
    const auto out = run(
        plant, days * 86400.0,
        [&](Plant& p, double t) {
            if (t < next) return;
            p.targetForward = std::uniform_real_distribution<double>(300, 1000)(changes);
            next = t + std::uniform_real_distribution<double>(3600, 8 * 3600)(changes);
        },
        2);
    for (int i = 0; i < kTargetCount; ++i)
        std::printf("| healthy, %d days: %s | %d | (alarms raised: %s) |\n", days, targetName(static_cast<Target>(i)),
                    out[i].raised, out[i].alarmAt < 0 ? "none" : "some");
    return 0;
}
