// A readout redraw against Qt's own seven-segment widget showing the same digits at the same
// size. The readouts are the station window's own (SegPanel1: a 5-digit decimal panel, 97x29;
// SegPanel8: a 13-cell audio bar, 163x23); QLCDNumber paints the same text, or its nearest
// equivalent, into an image of the same size. The table divides the two in the same run.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLCDNumber>

#include "bench/bench_station.h"
#include "ctlhost/control_widget.h"

namespace {

struct Readout {
    const char* panel;
    std::string text;
};

const Readout kDecimal{"SegPanel1", "98.70"};
const Readout kBar{"SegPanel8", "||||||||||:||"};

ctlhost::ControlWidget& panel(const Readout& r) {
    return *txbench::sharedStation().window().widgets().control(r.panel);
}

void checkSize(benchmark::State& state, QSize actual, QSize wanted) {
    if (actual != wanted) state.SkipWithError("the readout is not at the size being compared");
}

// The readout's own work for a new text: the face redrawn on its surface.
void BM_SegPanelRedraw(benchmark::State& state, Readout r, QSize size) {
    ctlhost::ControlWidget& w = panel(r);
    checkSize(state, w.size(), size);
    for (auto _ : state) w.setControlProperty("DigitDisplay", r.text);
}
BENCHMARK_CAPTURE(BM_SegPanelRedraw, decimal_97x29, kDecimal, QSize(97, 29));
BENCHMARK_CAPTURE(BM_SegPanelRedraw, bar_163x23, kBar, QSize(163, 23));

// The same, plus the host widget's paint of the face into an image, as the screen gets it.
void BM_SegPanelRedrawAndPaint(benchmark::State& state, Readout r, QSize size) {
    ctlhost::ControlWidget& w = panel(r);
    checkSize(state, w.size(), size);
    QImage image(size, QImage::Format_RGB32);
    for (auto _ : state) {
        w.setControlProperty("DigitDisplay", r.text);
        w.render(&image);
    }
}
BENCHMARK_CAPTURE(BM_SegPanelRedrawAndPaint, decimal_97x29, kDecimal, QSize(97, 29));
BENCHMARK_CAPTURE(BM_SegPanelRedrawAndPaint, bar_163x23, kBar, QSize(163, 23));

// QLCDNumber given the text and painted into an image of the readout's size. Every segment
// style is measured; the table compares with the cheapest.
void BM_QLCDNumberPaint(benchmark::State& state, const char* text, QSize size) {
    QLCDNumber lcd(static_cast<int>(std::strlen(text)));
    lcd.setSegmentStyle(static_cast<QLCDNumber::SegmentStyle>(state.range(0)));
    lcd.resize(size);
    bool overflow = false;
    QObject::connect(&lcd, &QLCDNumber::overflow, [&overflow] { overflow = true; });
    QImage image(size, QImage::Format_RGB32);
    for (auto _ : state) {
        lcd.display(QString::fromLatin1(text));
        lcd.render(&image);
    }
    if (overflow) state.SkipWithError("the text does not fit");
}
void lcdStyles(benchmark::internal::Benchmark* b) {
    b->ArgName("style")->Arg(QLCDNumber::Outline)->Arg(QLCDNumber::Filled)->Arg(QLCDNumber::Flat);
}
BENCHMARK_CAPTURE(BM_QLCDNumberPaint, decimal_97x29, "98.70", QSize(97, 29))->Apply(lcdStyles);
BENCHMARK_CAPTURE(BM_QLCDNumberPaint, bar_163x23_ones, "1111111111:11", QSize(163, 23))->Apply(lcdStyles);
BENCHMARK_CAPTURE(BM_QLCDNumberPaint, bar_163x23_eights, "8888888888:88", QSize(163, 23))->Apply(lcdStyles);

}  // namespace
