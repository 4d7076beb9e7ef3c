// The lamp's paint (the host's Paint notification: bezel, body and gleam drawn on the host's
// surface) at a large size (45x45) and the station's own (25x25), lit and dark.
#include <benchmark/benchmark.h>

#include "bench/bench_station.h"
#include "ctlhost/control_widget.h"

namespace {

void BM_LampPaint(benchmark::State& state) {
    txbench::sharedStation();  // the station window has loaded the control libraries
    const auto side = static_cast<int>(state.range(0));
    ctlhost::ControlWidget lamp("LED");
    lamp.initNew();
    lamp.setControlProperty("Color", std::int32_t{1});
    lamp.setWidthUnits(side * 15);  // the host's units, as a stored layout gives them
    lamp.setHeightUnits(side * 15);
    lamp.setControlProperty("State", static_cast<std::int16_t>(state.range(1) != 0 ? -1 : 0));
    if (lamp.surface().width() != side) state.SkipWithError("the surface did not follow the size");
    for (auto _ : state) lamp.control().paint();
}
BENCHMARK(BM_LampPaint)->ArgNames({"side", "lit"})->ArgsProduct({{45, 25}, {1, 0}});

}  // namespace
