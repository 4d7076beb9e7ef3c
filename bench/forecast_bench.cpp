// The early warning's cost on the main thread: one update's readings folded in, and the
// once-a-second evaluation of all five targets over a full window (the refit of a stretch
// included, every tenth second at the defaults).
#include <benchmark/benchmark.h>

#include <cmath>

#include "station/forecast/forecast_rules.h"

namespace {

using namespace txw::forecast;

txw::TxReadings readingsAt(long s) {
    txw::TxReadings r;
    r.valid = true;
    r.forward = 5000 + static_cast<int>(s % 7);
    r.reflect = 100 + static_cast<int>(s % 5);
    r.temp = 330 + static_cast<int>(std::lround(5 * std::sin(s / 300.0)));
    r.volt = 475 + static_cast<int>(s % 3);
    r.current = 151 + static_cast<int>(s % 2);
    return r;
}

AlarmSides allOn() {
    AlarmSides sides{};
    for (auto& s : sides) s = AlarmSide{true, 1e6, -1e6, false};
    return sides;
}

void BM_ForecastAdd(benchmark::State& state) {
    Engine engine;
    long s = 0;
    for (auto _ : state) {
        engine.add(readingsAt(s), 1'800'000'000'000 + s * 200);
        ++s;
    }
}
BENCHMARK(BM_ForecastAdd);

// One second: the update's readings and the evaluation.
void BM_ForecastSecond(benchmark::State& state) {
    Engine engine;
    const AlarmSides sides = allOn();
    long s = 0;
    const qint64 origin = 1'800'000'000'000;
    for (; s < 3600; ++s) {  // an hour of history: full windows
        engine.add(readingsAt(s), origin + s * 1000);
        engine.evaluate(sides, origin + s * 1000);
    }
    for (auto _ : state) {
        engine.add(readingsAt(s), origin + s * 1000);
        benchmark::DoNotOptimize(engine.evaluate(sides, origin + s * 1000));
        ++s;
    }
}
BENCHMARK(BM_ForecastSecond);

}  // namespace
