// The benchmark program: a widget application on the offscreen platform (unless another is
// asked for), then Google Benchmark's own command line.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "bench/bench_lifetime.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // What the benchmarks kept (a station window among them) goes while the application lives.
    txbench::runBenchEnd();
    return 0;
}
