// One full status update per frame on a real station window: the decode, subShowStatus
// (ten readouts, three lamps, the identifier label) and the status-log rewrite. Also the
// rewrite on its own, and the paints an idle shown window does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/bench_station.h"
#include "bench/frames.h"
#include "station/core/status_log.h"
#include "station/core/telemetry.h"

namespace {

enum class Update { displayOnly, withLog, shownWithLog };

void BM_StatusUpdate(benchmark::State& state, Update update) {
    txw::Form1& w = txbench::sharedStation().window();
    if (update == Update::shownWithLog)
        w.showParameter();
    else
        w.hide();
    QApplication::processEvents();
    const std::string frames[] = {txbench::steadyFrame(0), txbench::steadyFrame(1)};
    std::size_t n = 0;
    txw::TxStatus readings = w.status();
    for (auto _ : state) {
        txw::decodeTelemetryFrame(frames[n++ & 1], readings);
        if (update == Update::displayOnly)
            w.station().setReadings(readings);
        else
            w.station().setFrameReadings(readings, txw::UpdateSource::Serial);
        w.station().showStatus(txw::UpdateSource::Serial);
        // A shown window paints what changed when the event loop next runs.
        if (update == Update::shownWithLog) QApplication::processEvents();
    }
    w.hide();
    QApplication::processEvents();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_StatusUpdate, tray_display_only, Update::displayOnly);
BENCHMARK_CAPTURE(BM_StatusUpdate, tray_with_log, Update::withLog);
BENCHMARK_CAPTURE(BM_StatusUpdate, shown_with_log_and_paint, Update::shownWithLog);

void BM_StatusLogWrite(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Vesk/Log-Vesk.txt";
    txw::TxStatus status;
    txw::decodeTelemetryFrame(txbench::steadyFrame(0), status);
    const std::string record = txw::formatStatusLog(status, true, QDateTime::currentDateTime());
    for (auto _ : state) {
        if (!txw::writeStatusLog(path, record)) state.SkipWithError("the status log cannot be written");
    }
}
BENCHMARK(BM_StatusLogWrite);

// Paint events per second of a shown window that gets no frames, over three seconds with
// the watchdog running: a control that repaints itself in a loop shows up here.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void BM_IdleWindowPaints(benchmark::State& state) {
    txw::Form1& w = txbench::sharedStation().window();
    w.showParameter();
    w.timer1().start();
    QApplication::processEvents();
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        QEventLoop idle;
        QTimer::singleShot(3000, &idle, &QEventLoop::quit);
        idle.exec();
    }
    qApp->removeEventFilter(&counter);
    state.counters["paints_per_s"] = counter.paints / (clock.elapsed() / 1000.0);
    w.timer1().stop();
    w.hide();
    QApplication::processEvents();
}
BENCHMARK(BM_IdleWindowPaints)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
