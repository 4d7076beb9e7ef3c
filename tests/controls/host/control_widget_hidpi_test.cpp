// On a screen with a device pixel ratio of 2 the hosted surface is shown with
// every pixel as a 2 x 2 block: no smoothing, no blending between neighbours.
#include <QApplication>
#include <QtTest>

#include "ctlhost/control_widget.h"
#include "ctlhost/registry.h"
#include "probe_control.h"

class ControlWidgetHiDpiTest : public QObject {
    Q_OBJECT

private slots:
    void surfacePixelsBecomeWholeBlocks() {
        ctlhost::Registry::instance().registerClass(
            "Probe", [](ctlhost::ControlSite& site) { return std::make_unique<probe::ProbeControl>(site); });
        QWidget window;
        ctlhost::ControlWidget w("Probe", &window);
        w.resize(13, 7);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(w.devicePixelRatio(), 2);
        const QImage shown = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(26, 14));
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 26; ++x) QCOMPARE(shown.pixel(x, y), probe::patternAt(x / 2, y / 2));
    }
};

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    ControlWidgetHiDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "control_widget_hidpi_test.moc"
