// What the benchmarks keep for the whole run (a station window, its profile) ends while the
// application object still lives: a widget deleted after QApplication is gone writes into
// memory the application already freed.
#pragma once

#include <functional>

namespace txbench {

// `release` runs when the benchmarks have ended, before the application object is destroyed;
// the last one registered runs first.
void atBenchEnd(std::function<void()> release);

// Called by the benchmark program's main() once the benchmarks have run.
void runBenchEnd();

}  // namespace txbench
