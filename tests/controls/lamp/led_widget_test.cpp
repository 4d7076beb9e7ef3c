// The lamp as the station gets it: liblampctl.so loaded through the registry and
// hosted in a real ControlWidget on the offscreen platform.
#include <QSignalSpy>
#include <QtTest>

#include "ctlhost/control_widget.h"
#include "ctlhost/registry.h"

namespace {

constexpr int kWait = 10000;  // generous bound for a tick on a loaded machine

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A new lamp of the design size, shown on the screen.
bool showNewLamp(ctlhost::ControlWidget& w) {
    w.resize(45, 45);
    w.initNew();
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

QRgb shownPixel(ctlhost::ControlWidget& w, int x, int y) { return w.grab().toImage().pixel(x, y); }

}  // namespace

class LedWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void newLampShowsDarkRedAndLightsOnState();
    void blinkTicksRepaintTheWidget();
    void steadyLampIsNotRepaintedOverAndOver();
    void savesAndLoadsThroughTheHost();
    void resizedLampIsDrawnAfresh();
};

void LedWidgetTest::initTestCase() {
    ctlhost::Registry::instance().loadLibrary(qEnvironmentVariable("TXWATCH_LIB_DIR"), "lampctl");
    QVERIFY(ctlhost::Registry::instance().has("LED"));
}

void LedWidgetTest::newLampShowsDarkRedAndLightsOnState() {
    ctlhost::ControlWidget w("LED");
    w.resize(45, 45);
    QSignalSpy changes(&w, &ctlhost::ControlWidget::controlPropertyChanged);
    w.initNew();
    QCOMPARE(changes.size(), 4);
    QCOMPARE(changes.at(0).at(0).toString(), QString("State"));
    QCOMPARE(changes.at(3).at(0).toString(), QString("Color"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(shownPixel(w, 21, 21), qRgb(82, 0, 0));
    QCOMPARE(shownPixel(w, 0, 0), w.systemColors().buttonFace);
    QCOMPARE(shownPixel(w, 21, 0), w.systemColors().buttonShadow);
    QCOMPARE(shownPixel(w, 21, 42), w.systemColors().highlight3D);

    changes.clear();
    w.setControlProperty("State", std::int16_t{-1});
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toString(), QString("State"));
    QCOMPARE(w.controlProperty("State"), ctlhost::PropValue(std::int16_t{-1}));
    QCOMPARE(shownPixel(w, 21, 21), qRgb(255, 0, 0));
    QCOMPARE(shownPixel(w, 21, 5), qRgb(255, 255, 255));
}

// Each tick paints the surface and asks the host to show it; the widget then
// repaints on its own, without anyone grabbing it.
void LedWidgetTest::blinkTicksRepaintTheWidget() {
    ctlhost::ControlWidget w("LED");
    QVERIFY(showNewLamp(w));
    PaintCounter counter;
    w.installEventFilter(&counter);
    w.setControlProperty("Interval", std::int16_t{250});  // each phase outlasts several looks
    w.setControlProperty("Blink", std::int16_t{-1});
    w.setControlProperty("State", std::int16_t{-1});
    QTRY_COMPARE_WITH_TIMEOUT(w.surface().pixel(21, 21), qRgb(82, 0, 0), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(w.surface().pixel(21, 21), qRgb(255, 0, 0), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= 2, kWait);
}

// Painting must not schedule the next paint: a lamp that does not change gets
// (almost) no paint events while the event loop runs.
void LedWidgetTest::steadyLampIsNotRepaintedOverAndOver() {
    ctlhost::ControlWidget w("LED");
    QVERIFY(showNewLamp(w));
    w.setControlProperty("State", std::int16_t{-1});
    PaintCounter counter;
    w.installEventFilter(&counter);
    w.update();
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= 1, kWait);
    QTest::qWait(300);
    QVERIFY2(counter.paints <= 3, qPrintable(QString("%1 paint events").arg(counter.paints)));
}

void LedWidgetTest::savesAndLoadsThroughTheHost() {
    ctlhost::ControlWidget w("LED");
    w.resize(45, 45);
    w.initNew();
    w.setControlProperty("Color", std::int32_t{1});
    w.setControlProperty("State", std::int16_t{-1});
    const ctlhost::PropertyBag bag = w.save();
    QCOMPARE(bag.size(), std::size_t{2});
    QCOMPARE(bag.readInt32("Color", 0), 1);
    QCOMPARE(bag.readBool("State", 0), std::int16_t{-1});

    ctlhost::ControlWidget loaded("LED");
    loaded.resize(25, 17);
    loaded.load(bag);
    loaded.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loaded));
    QCOMPARE(shownPixel(loaded, 11, 7), qRgb(0, 255, 0));
}

void LedWidgetTest::resizedLampIsDrawnAfresh() {
    ctlhost::ControlWidget w("LED");
    QVERIFY(showNewLamp(w));
    (void)w.grab();
    w.resize(28, 28);
    const QImage shot = w.grab().toImage();
    QCOMPARE(shot.size(), QSize(28, 28));
    QCOMPARE(shot.pixel(13, 13), qRgb(82, 0, 0));
    QCOMPARE(shot.pixel(13, 0), w.systemColors().buttonShadow);
    // Where the larger lamp's bezel was, the background shows again.
    QCOMPARE(shot.pixel(27, 13), w.systemColors().buttonFace);
    QCOMPARE(shot.pixel(13, 27), w.systemColors().buttonFace);
}

QTEST_MAIN(LedWidgetTest)
#include "led_widget_test.moc"
