// The serial intake per frame: the line collector and the frame decode, with the frame in
// one read and split over several reads as the port may deliver it.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "bench/frames.h"
#include "station/core/display_rules.h"
#include "station/core/status_log.h"
#include "station/core/telemetry.h"

namespace {

// Two alternating frames, so every decode produces new texts.
const std::vector<std::string>& frames() {
    static const std::vector<std::string> f{txbench::steadyFrame(0), txbench::steadyFrame(1)};
    return f;
}

// Arg(0): the reads a frame arrives in (1 = whole, 24 = one character per read).
void BM_IntakeFrame(benchmark::State& state) {
    const auto reads = static_cast<std::size_t>(state.range(0));
    const std::size_t piece = (txw::kFrameLength + reads - 1) / reads;
    txw::TelemetryIntake intake;
    txw::TxStatus status;
    std::size_t n = 0;
    for (auto _ : state) {
        const std::string_view frame = frames()[n++ & 1];
        bool decoded = false;
        for (std::size_t at = 0; at < frame.size(); at += piece)
            decoded = intake.onComm(txw::kCommEventReceive, frame.substr(at, piece), status);
        benchmark::DoNotOptimize(decoded);
    }
    if (intake.framesDecoded() == 0) state.SkipWithError("no frame was decoded");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntakeFrame)->Arg(1)->Arg(3)->Arg(24);

void BM_StatusView(benchmark::State& state) {
    txw::TxStatus status;
    txw::decodeTelemetryFrame(frames()[0], status);
    for (auto _ : state) benchmark::DoNotOptimize(txw::computeStatusView(status));
}
BENCHMARK(BM_StatusView);

void BM_StatusLogFormat(benchmark::State& state) {
    txw::TxStatus status;
    txw::decodeTelemetryFrame(frames()[0], status);
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) benchmark::DoNotOptimize(txw::formatStatusLog(status, true, now));
}
BENCHMARK(BM_StatusLogFormat);

}  // namespace
