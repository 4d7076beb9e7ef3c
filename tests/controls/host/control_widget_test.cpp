// The widget that hosts a control, on a real (offscreen) window: size requests in
// twips, the surface following the widget, painting, notifications and errors.
#include <QHBoxLayout>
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
        w.surfaceChanged();
        QTRY_VERIFY_WITH_TIMEOUT(countOf(probeOf(w).log, "paint") > before, 10000);
        QCOMPARE(window.paints, 0);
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
