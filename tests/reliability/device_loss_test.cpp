// The serial adapter pulled out and plugged back while the station runs: a pty behind a fixed
// symbolic link (the way udev gives a USB adapter the same name again) whose terminal pair is
// closed and replaced. The station must close the port once, stay quiet, blank the readings
// through the watchdog, and pick the line up again by itself at the next tick.
#include <QSignalSpy>
#include <QTest>

#include "line_station.h"

using namespace txwtest;

namespace {

void waitForFrameShown(txw::Form1& w, PtyPair& pty) {
    QVERIFY(sendAndWaitShown(w, pty, workedFrame()));
    QCOMPARE(panelText(w, 1), QString("87.50"));
}

}  // namespace

class DeviceLossTest : public QObject {
    Q_OBJECT
private slots:
    void unpluggedLineIsClosedOnceAndComesBackAtATick();
    void partialFrameBeforeTheLossDoesNotSpoilTheFirstFrameAfter();
    void lossWithTheSerialLinkSwitchedOffIsNotReopened();
};

void DeviceLossTest::unpluggedLineIsClosedOnceAndComesBackAtATick() {
    LineStation s;
    auto& w = s.f.window();
    QVERIFY(w.comm().PortOpen());
    QSignalSpy lost(&w.comm(), &txw::MSComm::deviceLost);
    waitForFrameShown(w, s.line.pty());

    s.line.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, kLong);
    QVERIFY(!w.comm().PortOpen());

    // While the device is missing every tick tries again, quietly.
    for (int i = 0; i < 3; ++i) {
        tick(w);
        QCoreApplication::processEvents();
    }
    QVERIFY(!w.comm().PortOpen());
    QCOMPARE(lost.count(), 1);
    QCOMPARE(openMessageBoxes(), 0);
    QCOMPARE(panelText(w, 1), QString("---.--"));
    QCOMPARE(panelText(w, 4), QString("----.-"));
    QVERIFY(!lampLit(w, "LED1"));

    s.line.plug();
    tick(w);
    QVERIFY(w.comm().PortOpen());
    waitForFrameShown(w, s.line.pty());
    tick(w);
    QVERIFY(lampLit(w, "LED1"));
    QCOMPARE(lost.count(), 1);
    QCOMPARE(openMessageBoxes(), 0);
}

// The bytes of a frame cut off by the loss belong to the old line: the new line starts a
// fresh collection, so its first frame is shown and not glued to the stale rest.
void DeviceLossTest::partialFrameBeforeTheLossDoesNotSpoilTheFirstFrameAfter() {
    LineStation s;
    auto& w = s.f.window();
    QSignalSpy lost(&w.comm(), &txw::MSComm::deviceLost);
    QSignalSpy received(&w.comm(), &txw::MSComm::OnComm);
    s.line.pty().write(workedFrame().substr(0, 10));
    QVERIFY(received.wait(kLong));  // the partial frame is in the station's collector
    s.line.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, kLong);
    s.line.plug();
    tick(w);
    QVERIFY(w.comm().PortOpen());
    waitForFrameShown(w, s.line.pty());
}

void DeviceLossTest::lossWithTheSerialLinkSwitchedOffIsNotReopened() {
    LineStation s;
    auto& w = s.f.window();
    QSignalSpy lost(&w.comm(), &txw::MSComm::deviceLost);
    s.f.setting("CommON", "0");
    w.subLoadSettings();  // the switch goes off; an open port is left as it is
    s.line.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, kLong);
    s.line.plug();
    tick(w);
    QVERIFY(!w.comm().PortOpen());
}

QTEST_MAIN(DeviceLossTest)
#include "device_loss_test.moc"
