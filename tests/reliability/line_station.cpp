/*
 * Replaces the terminal pair behind the link, drives the watchdog by hand, and sends frames while
 * waiting for the window to report them.
 */
#include "line_station.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>

namespace txwtest {

void PluggableLine::plug() {
    pty_ = std::make_unique<PtyPair>();
    QFile::remove(link_);
    if (!QFile::link(pty_->slavePath(), link_)) qFatal("cannot link %s", qPrintable(link_));
}

void LineStation::start() {
    f.window().startUp();
    f.window().timer1().stop();
}

void tick(txw::Form1& w) {
    w.onTimer1();
    w.timer1().stop();
}

int openMessageBoxes() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++n;
    return n;
}

// Stored high byte first: 8750 is 0x222E, so frame[3] becomes 0x22 and frame[4] 0x2E.
std::string frameWithFreq(int raw) {
    std::string frame = workedFrame();
    frame[3] = static_cast<char>((raw >> 8) & 0xff);
    frame[4] = static_cast<char>(raw & 0xff);
    return frame;
}

bool sendAndWaitShown(txw::Form1& w, PtyPair& pty, const std::string& frame) {
    // The spy must exist before the write, or a quick statusShown could be missed.
    QSignalSpy shown(&w, &txw::Form1::statusShown);
    pty.write(frame);
    return shown.wait(kLong);
}

}  // namespace txwtest
