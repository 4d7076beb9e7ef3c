// The widget that hosts a control, on a real (offscreen) window: size requests in
// twips, the surface following the widget, painting, notifications and errors.
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

#include "ctlhost/control_widget.h"
#include "ctlhost/host_error.h"
#include "ctlhost/registry.h"
#include "probe_control.h"

using ctlhost::ControlWidget;
using probe::ProbeControl;

namespace {

ProbeControl& probeOf(ControlWidget& w) { return dynamic_cast<ProbeControl&>(w.control()); }

long countOf(const std::vector<std::string>& log, const std::string& entry) {
    return std::count(log.begin(), log.end(), entry);
}

// The rectangles of the paints a widget receives.
class PaintRegions : public QObject {
public:
    std::vector<QRect> rects;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};

// What the window shows on the screen (the offscreen platform's backing store) where `w` is.
QImage onScreen(QWidget& window, QWidget& w) {
    QCoreApplication::processEvents();
    const QPoint at = w.mapTo(&window, QPoint(0, 0));
    return window.screen()
        ->grabWindow(window.winId(), at.x(), at.y(), w.width(), w.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A container that counts its own paints.
class PaintCounting : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

class ControlWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        ctlhost::Registry::instance().registerClass(
            "Probe", [](ctlhost::ControlSite& site) { return std::make_unique<ProbeControl>(site); });
    }

    void unknownClassThrows() {
        try {
            ControlWidget w("NotAControl");
            QFAIL("created an unregistered class");
        } catch (const ctlhost::HostError& e) {
            QCOMPARE(e.number(), 429);
        }
    }

    void twipsRoundToWholePixels_data() {
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("pixels");
        QTest::newRow("615 twips") << 615 << 41;
        QTest::newRow("622 rounds down") << 622 << 41;
        QTest::newRow("623 rounds up") << 623 << 42;
        QTest::newRow("7 is no pixel") << 7 << 0;
        QTest::newRow("8 is one pixel") << 8 << 1;
        QTest::newRow("zero") << 0 << 0;
    }
    void twipsRoundToWholePixels() {
        QFETCH(int, units);
        QFETCH(int, pixels);
        ControlWidget w("Probe");
        w.setWidthUnits(units);
        w.setHeightUnits(units);
        QCOMPARE(w.widthPx(), pixels);
        QCOMPARE(w.heightPx(), pixels);
        QCOMPARE(w.surface().width(), pixels);
        QCOMPARE(w.surface().height(), pixels);
    }

    // A visible control that sets its own size from inside Resize raises Resize
    // again; the host must end at the control's size, with the surface matching.
    void controlSizeWinsOverTheHostsRequest() {
        QWidget window;
        ControlWidget w("Probe", &window);
        probeOf(w).ownSize = QSize(41, 23);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        w.resize(200, 100);
        QCOMPARE(w.size(), QSize(41, 23));
        QCOMPARE(QSize(w.surface().width(), w.surface().height()), QSize(41, 23));
        QCOMPARE(countOf(probeOf(w).log, "resize 200x100"), 1L);
    }

    void surfaceKeepsWhatWasDrawnWhenTheSizeChanges() {
        ControlWidget w("Probe");
        w.resize(4, 4);
        w.setWidthUnits(4 * 15);
        w.surface().fill(qRgb(9, 9, 9));
        w.setWidthUnits(6 * 15);
        QCOMPARE(w.surface().pixel(3, 3), qRgb(9, 9, 9));
        QCOMPARE(w.surface().pixel(5, 3), w.systemColors().buttonFace);
    }

    void paintShowsTheSurfacePixelForPixel() {
        QWidget window;
        ControlWidget w("Probe", &window);
        w.resize(17, 9);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shown = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(countOf(probeOf(w).log, "paint") >= 1);
        QCOMPARE(shown.size(), QSize(17, 9));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 17; ++x) QCOMPARE(shown.pixel(x, y), probe::patternAt(x, y));
    }

    void repaintNowPaintsAtOnceAndSurfaceChangedAtTheNextCycle() {
        QWidget window;
        ControlWidget w("Probe", &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const long before = countOf(probeOf(w).log, "paint");
        w.repaintNow();
        QCOMPARE(countOf(probeOf(w).log, "paint"), before + 1);
        w.surface().setPixel(0, 0, qRgb(1, 2, 3));
        w.surfaceChanged();
        QCOMPARE(countOf(probeOf(w).log, "paint"), before + 1);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(probeOf(w).log, "paint") == before + 2, 10000);
    }

    // The surface covers the control, so a change repaints the control alone and not the
    // container under it (a frame and its caption) with every new reading.
    void changeDoesNotRepaintTheContainer() {
        PaintCounting window;
        window.resize(60, 40);  // larger than the control, so the container shows around it
        ControlWidget w("Probe", &window);
        w.resize(17, 9);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(window.paints > 0, 10000);
        window.paints = 0;
        const long before = countOf(probeOf(w).log, "paint");
        w.surface().setPixel(0, 0, qRgb(1, 2, 3));
        w.surfaceChanged();
        QTRY_VERIFY_WITH_TIMEOUT(countOf(probeOf(w).log, "paint") > before, 10000);
        QCOMPARE(window.paints, 0);
    }

    // Only what changed since the last paint goes to the screen: a face drawn again the same
    // causes no paint, a change repaints its rectangle, and the screen always ends up showing
    // the surface, also when several changes (or a change and its undoing) meet in one paint.
    void onlyChangedPixelsArePainted_data() {
        QTest::addColumn<QList<QPoint>>("edits");  // pixels set to a new colour before one paint
        QTest::addColumn<QRect>("painted");        // the paint's rectangle; empty: no paint
        QTest::newRow("face drawn again the same") << QList<QPoint>{} << QRect();
        QTest::newRow("one pixel") << QList<QPoint>{{5, 3}} << QRect(5, 3, 1, 1);
        QTest::newRow("two pixels apart") << QList<QPoint>{{2, 1}, {11, 6}} << QRect(QPoint(2, 1), QPoint(11, 6));
        QTest::newRow("changed, then back") << QList<QPoint>{{4, 4}, {4, 4}} << QRect(4, 4, 1, 1);
        QTest::newRow("corners") << QList<QPoint>{{0, 0}, {16, 8}} << QRect(0, 0, 17, 9);
    }
    void onlyChangedPixelsArePainted() {
        QFETCH(QList<QPoint>, edits);
        QFETCH(QRect, painted);
        QWidget window;
        window.resize(40, 30);
        ControlWidget w("Probe", &window);
        w.move(7, 5);
        w.resize(17, 9);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(countOf(probeOf(w).log, "paint") > 0, 10000);
        probeOf(w).drawsInPaint = false;
        PaintRegions regions;
        w.installEventFilter(&regions);

        const QImage before = w.surface().image().copy();
        w.surfaceChanged();  // the face drawn again, the same
        for (const QPoint& p : edits) {
            const QRgb old = w.surface().pixel(p.x(), p.y());
            w.surface().setPixel(p.x(), p.y(), old == before.pixel(p) ? qRgb(250, 1, 2) : before.pixel(p));
            w.surfaceChanged();
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (painted.isEmpty()) {
            QVERIFY(regions.rects.empty());
        } else {
            QCOMPARE(regions.rects.size(), std::size_t{1});
            QCOMPARE(regions.rects.front(), painted);
        }
        QCOMPARE(onScreen(window, w), w.surface().image());
    }

    // A change made while the window is hidden shows when it comes back.
    void changeWhileHiddenShowsWhenShownAgain() {
        QWidget window;
        ControlWidget w("Probe", &window);
        w.resize(17, 9);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        probeOf(w).drawsInPaint = false;
        QCoreApplication::processEvents();
        window.hide();
        w.surface().fillRect(QRect(3, 2, 5, 4), qRgb(7, 8, 9));
        w.surfaceChanged();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(window, w), w.surface().image(), 10000);
    }

    void changeReportedFromInsidePaintDoesNotPaintAgain() {
        QWidget window;
        ControlWidget w("Probe", &window);
        probeOf(w).reportsPaint = true;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        w.repaintNow();
        const long painted = countOf(probeOf(w).log, "paint");
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QCOMPARE(countOf(probeOf(w).log, "paint"), painted);
    }

    void paletteChangeIsAnAmbientChange() {
        ControlWidget w("Probe");
        QPalette p = w.palette();
        p.setColor(QPalette::Active, QPalette::Button, QColor(12, 34, 56));
        p.setColor(QPalette::Active, QPalette::Dark, QColor(1, 2, 3));
        w.setPalette(p);
        QCOMPARE(countOf(probeOf(w).log, "ambient Palette"), 1L);
        QCOMPARE(w.systemColors().buttonFace, qRgb(12, 34, 56));
        QCOMPARE(w.systemColors().buttonShadow, qRgb(1, 2, 3));
    }

    void propertiesAndNotificationsPassThrough() {
        ControlWidget w("Probe");
        QSignalSpy changed(&w, &ControlWidget::controlPropertyChanged);
        w.setControlProperty("Value", std::int32_t{7});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("Value"));
        QCOMPARE(std::get<std::int32_t>(w.controlProperty("Value")), 7);
        try {
            w.setControlProperty("Nope", std::int32_t{1});
            QFAIL("unknown property accepted");
        } catch (const ctlhost::HostError& e) {
            QCOMPARE(e.number(), 438);
        }
    }

    void loadAndSaveGoThroughTheControl() {
        ControlWidget w("Probe");
        ctlhost::PropertyBag bag;
        bag.set("value", std::int32_t{5});
        w.load(bag);
        QCOMPARE(probeOf(w).value, 5);
        const std::vector<std::pair<std::string, ctlhost::PropValue>> saved{{"Value", std::int32_t{5}}};
        QVERIFY(w.save().entries() == saved);
        w.initNew();
        QCOMPARE(probeOf(w).log.back(), std::string("init"));
    }

    // A control that asks again for the size it has (the readout does on every colour
    // write, 80 times a second) must not make its container lay out again; a new size
    // still does.
    void sizeRequestTellsTheContainerOnlyWhenTheSizeChanges() {
        QWidget window;
        ControlWidget w("Probe", &window);
        w.setWidthUnits(40 * 15);
        w.setHeightUnits(20 * 15);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        struct LayoutRequests : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::LayoutRequest) ++count;
                return false;
            }
        } requests;
        window.installEventFilter(&requests);
        for (int i = 0; i < 5; ++i) {
            w.setHeightUnits(20 * 15);
            w.setWidthUnits(40 * 15);
        }
        QCoreApplication::processEvents();
        QCOMPARE(requests.count, 0);
        QCOMPARE(w.size(), QSize(40, 20));
        w.setWidthUnits(50 * 15);
        QCoreApplication::processEvents();
        QCOMPARE(requests.count, 1);
        QCOMPARE(w.size(), QSize(50, 20));
        QCOMPARE(QSize(w.surface().width(), w.surface().height()), QSize(50, 20));
    }

    // In a layout the control keeps the size it chose.
    void layoutsKeepTheControlsSize() {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* w = new ControlWidget("Probe");
        probeOf(*w).ownSize = QSize(59, 23);
        w->setWidthUnits(59 * 15);
        w->setHeightUnits(23 * 15);
        layout->addWidget(w);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(w->size(), QSize(59, 23));
        QCOMPARE(w->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(w->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }
};

QTEST_MAIN(ControlWidgetTest)
#include "control_widget_test.moc"
