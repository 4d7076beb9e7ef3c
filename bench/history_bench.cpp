// The history's costs: the per-frame aggregation, the main thread's hand-over every few
// seconds, the writer's transaction, the chart query and the trend window's draw over a full
// year's file (generated once, or TXWATCH_HISTORY_DB), and the live range's update.
//   txwatch_history_bench [Google Benchmark options]
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

#include "history_year.h"
#include "station/history/history.h"
#include "station/history/history_store.h"
#include "station/history/view/trend_window.h"

namespace {

using namespace txw::history;

const std::int64_t kEnd = QDateTime::currentSecsSinceEpoch();

// The year's file: made on first use.
const QString& yearFile() {
    static QTemporaryDir dir;
    static QString path = [] {
        const QString given = qEnvironmentVariable("TXWATCH_HISTORY_DB");
        if (!given.isEmpty()) return given;
        const QString p = dir.filePath(QStringLiteral("history.db"));
        txbench::YearReport report;
        QString error;
        if (!txbench::generateHistory(p, kEnd, 365, 14, 80, &report, &error)) {
            std::fprintf(stderr, "history bench: %s\n", qPrintable(error));
            std::abort();
        }
        std::fprintf(stderr, "history bench: a year in %.1f MB (%lld second and %lld minute rows, %.0f s)\n",
                     static_cast<double>(report.fileBytes) / 1e6, static_cast<long long>(report.seconds),
                     static_cast<long long>(report.minutes), report.elapsedS);
        return p;
    }();
    return path;
}

// Runs `action` and the event loop until the window has drawn its answer.
void drawn(TrendWindow& window, const std::function<void()>& action) {
    QEventLoop loop;
    QObject::connect(&window, &TrendWindow::redrawn, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    action();
    loop.exec();
}

txw::TxStatus frame() {
    txw::TxStatus s;
    s.onAir = s.frequencyLocked = true;
    s.raw.valid = true;
    s.raw.freq = 9870;
    s.raw.forward = 50000;
    s.raw.reflect = 30;
    s.raw.temp = 301;
    s.raw.volt = 480;
    s.raw.current = 121;
    s.raw.mod = 75;
    s.raw.audioLeft = 40;
    s.raw.audioRight = 41;
    return s;
}

// One frame into the open second, at 80 frames/s; the closed seconds are taken every 5 s.
void BM_HistoryFrame(benchmark::State& state) {
    std::int64_t now = kEnd * 1000;
    History history(HistoryConfig{}, [&now] { return now; });
    txw::TxStatus s = frame();
    int n = 0;
    for (auto _ : state) {
        s.raw.forward = 50000 + (n & 15);
        history.addReadings(txw::UpdateSource::Serial, s, now);
        now += (n & 1) ? 12 : 13;
        if (++n % 400 == 0) history.flush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HistoryFrame);

// The main thread's part of a transaction: closing the second and handing 5 s to the writer.
void BM_HistoryHandOver(benchmark::State& state) {
    QTemporaryDir dir;
    std::int64_t now = kEnd * 1000;
    HistoryConfig config;
    config.path = dir.filePath(QStringLiteral("h.db"));
    History history(config, [&now] { return now; });
    history.start();
    const txw::TxStatus s = frame();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 400; ++i, now += 12) history.addReadings(txw::UpdateSource::Serial, s, now);
        state.ResumeTiming();
        history.flush();
    }
    history.stop();
}
BENCHMARK(BM_HistoryHandOver)->Unit(benchmark::kMicrosecond);

// The writer's transaction of five seconds and their minute into a copy of the year's file.
void BM_WriterTransaction(benchmark::State& state) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("history.db"));
    QFile::copy(yearFile(), copy);
    OpenReport report;
    StoreError error;
    auto store = HistoryStore::openForWriting(copy, QStringLiteral("bench"), &report, &error);
    std::int64_t t = kEnd + 10;
    for (auto _ : state) {
        std::vector<Record> seconds;
        SecondAggregator agg;
        for (int i = 0; i < 5 * 80; ++i) agg.addFrame((t * 1000) + i * 12, frame().raw, true, true, FromSerial);
        agg.closeAll();
        seconds = agg.takePending();
        store->write(seconds, groupRecords(seconds, 60));
        t += 5;
    }
}
BENCHMARK(BM_WriterTransaction)->Unit(benchmark::kMillisecond);

void BM_ChartQuery(benchmark::State& state) {
    StoreError error;
    auto store = HistoryStore::openReadOnly(yearFile(), &error);
    const std::int64_t span = state.range(0) * 86400;
    std::size_t buckets = 0;
    for (auto _ : state) buckets = queryBuckets(*store, kEnd - span, kEnd, 2000).buckets.size();
    state.counters["buckets"] = static_cast<double>(buckets);
}
BENCHMARK(BM_ChartQuery)->Arg(1)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

// From choosing a range to every chart painted.
void BM_TrendWindowDraw(benchmark::State& state) {
    TrendWindow window(yearFile(), [] { return kEnd * 1000; });
    window.resize(1200, 1000);
    window.show();
    const TrendRange range = state.range(0) == 30 ? TrendRange::Month : TrendRange::Year;
    for (auto _ : state) {
        state.PauseTiming();
        drawn(window, [&] { window.showRange(TrendRange::Hour); });  // each pass queries anew
        state.ResumeTiming();
        drawn(window, [&] { window.showRange(range); });
        window.repaint();  // every chart painted once, now
    }
}
BENCHMARK(BM_TrendWindowDraw)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond)->Iterations(5);

// One live update (a second later), query and paint: its cost per second is the load.
void BM_TrendLiveUpdate(benchmark::State& state) {
    std::int64_t now = kEnd * 1000;
    TrendWindow window(yearFile(), [&now] { return now; });
    window.resize(1200, 1000);
    window.show();
    for (auto _ : state) {
        now += 1000;
        drawn(window, [&] { window.showRange(TrendRange::Live); });
        window.repaint();
    }
}
BENCHMARK(BM_TrendLiveUpdate)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
