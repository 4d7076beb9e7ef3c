// The SegPanel library as the program uses it: loaded from the library folder
// into the registry and hosted by the real widget on an offscreen window.
#include <QSignalSpy>
#include <QtTest>

#include "ctlhost/control_widget.h"
#include "ctlhost/property_bag.h"
#include "ctlhost/registry.h"

using ctlhost::ControlWidget;
using ctlhost::PropertyBag;

namespace {

// What the widget really paints. Both helpers convert to one format, as QImage comparison should
// turn on the pixels and not on how each image is stored.
QImage shownImage(ControlWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The control's own drawing, before the widget paints it. Tests compare it with shownImage to
// prove that painting changes nothing.
QImage faceImage(ControlWidget& w) { return w.surface().image().convertToFormat(QImage::Format_RGB32); }

// A readout loaded from a stored bag on a shown window.
ControlWidget* shownReadout(QWidget& window, const char* bag) {
    // The window owns the widget through its parent link, so callers never delete it. They must
    // check the result, which is null when the window was not exposed in time.
    auto* w = new ControlWidget("SegPanel", &window);
    w->load(PropertyBag::fromText(bag));
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? w : nullptr;
}

}  // namespace

class SegPanelWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QString dir = qEnvironmentVariable("TXWATCH_LIB_DIR");
        QVERIFY2(!dir.isEmpty(), "TXWATCH_LIB_DIR is not set");
        // Has to come before any ControlWidget("SegPanel") is made. Qt Test runs initTestCase
        // first and skips the other tests if it fails.
        ctlhost::Registry::instance().loadLibrary(dir, "SegPanel");
        QVERIFY(ctlhost::Registry::instance().has("SegPanel"));
    }

    void storedBagSizesTheReadout() {
        ControlWidget w("SegPanel");
        w.load(PropertyBag::fromText("DigitPlaceHolders = 3\nDigitColor = 1\n"));
        // Three small cells and the frame: 3 * 13 + 2 = 41 wide, 21 + 2 = 23 high.
        QCOMPARE(w.size(), QSize(41, 23));
        QCOMPARE(QSize(w.surface().width(), w.surface().height()), QSize(41, 23));
        QVERIFY(w.controlProperty("DigitColor") == ctlhost::PropValue(std::int32_t{1}));
        // Saving gives back just the two stored lines, so loading and sizing must not add
        // properties to the bag.
        QCOMPARE(w.save().toText(), std::string("DigitPlaceHolders = 3\nDigitColor = 1\n"));
    }

    // A new readout keeps the host's size until the Resize that showing it brings.
    void newReadoutSizesItselfOnItsFirstResize() {
        QWidget window;
        auto* w = new ControlWidget("SegPanel", &window);
        w->resize(100, 40);
        w->initNew();
        QCOMPARE(w->size(), QSize(100, 40));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Polls because the Resize arrives through the event loop. Four small cells and the frame
        // give 4 * 13 + 2 = 54.
        QTRY_COMPARE(w->size(), QSize(54, 23));
        QCOMPARE(w->save().toText(), std::string("DigitDisplay = \"543\"\n"));
    }

    void assignmentNotifiesResizesAndShowsTheNewFace() {
        QWidget window;
        ControlWidget* w = shownReadout(window, "");
        QVERIFY(w);
        // Attached after the load, so only the two assignments below are counted.
        QSignalSpy changed(w, &ControlWidget::controlPropertyChanged);
        w->setControlProperty("DigitFormat", std::int32_t{4});
        w->setControlProperty("DigitDisplay", std::string("|||||:|"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("DigitFormat"));
        QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("DigitDisplay"));
        // Twelve small bars, a colon and the frame: 12 * 13 + 5 + 2 = 163. The width does not
        // follow the seven characters of the text.
        QCOMPARE(w->size(), QSize(163, 23));
        QCOMPARE(shownImage(*w), faceImage(*w));
    }

    void hostsSizeRequestIsReplaced() {
        QWidget window;
        ControlWidget* w = shownReadout(window, "DigitSize = 1\nDigitFormat = 3\nDigitPlaceHolders = 5");
        QVERIFY(w);
        w->resize(300, 100);
        // Five large cells, a 5 pixel narrow cell and the frame: 5 * 18 + 5 + 2 = 97 wide, 27 + 2
        // = 29 high. The control answers within resize(), so no wait is needed.
        QCOMPARE(w->size(), QSize(97, 29));
        w->setWidthUnits(15);
        QCOMPARE(w->size(), QSize(97, 29));
        QCOMPARE(shownImage(*w), faceImage(*w));
    }

    void paletteChangeRedrawsAtOnceInTheNewButtonFace() {
        QWidget window;
        ControlWidget* w = shownReadout(window, "DigitFormat = 4\nDigitPlaceHolders = 2\nDigitDisplay = \"||\"");
        QVERIFY(w);
        QPalette p = w->palette();
        p.setColor(QPalette::Active, QPalette::Button, QColor(10, 200, 30));
        p.setColor(QPalette::Active, QPalette::Dark, QColor(90, 0, 90));
        w->setPalette(p);
        // No event loop runs between setPalette and this read, so the redraw must happen inside
        // that call. Two bars end near x = 26, which leaves x = 120 on the background, while (5,
        // 0) lies on the outer frame line.
        QCOMPARE(w->surface().pixel(120, 10), qRgb(10, 200, 30));
        QCOMPARE(w->surface().pixel(5, 0), qRgb(90, 0, 90));
        QCOMPARE(shownImage(*w), faceImage(*w));
    }
};

QTEST_MAIN(SegPanelWidgetTest)
#include "segpanel_widget_test.moc"
