// A station on a serial line the test can unplug and plug back: a pty pair behind a fixed
// symbolic link (the way udev gives a USB adapter the same name again), with the watchdog
// ticked by the test alone.
#pragma once

#include <QFile>
#include <QString>
#include <memory>
#include <string>

#include "station_fixture.h"

namespace txwtest {

inline constexpr int kLong = 30000;  // generous bounds for a loaded machine

class PluggableLine {
public:
    explicit PluggableLine(QString link) : link_(std::move(link)) {}
    // A new pty pair; the link points at its terminal side.
    void plug();
    // Closing both sides of the pair hangs up whoever still holds the terminal side. The link
    // goes with the device, as udev removes it: left behind, it would name the freed pty
    // number, which the kernel may give at once to a pty of another test running beside.
    void unplug() {
        pty_.reset();
        QFile::remove(link_);
    }
    PtyPair& pty() { return *pty_; }
    QString link() const { return link_; }

private:
    QString link_;
    std::unique_ptr<PtyPair> pty_;
};

// A started station whose serial link is switched on and goes to a pluggable line;
// `configure` adds settings before the window is made.
struct LineStation {
    template <typename Configure>
    explicit LineStation(Configure&& configure) : line(f.root() + "/ttyUSB0") {
        line.plug();
        f.setting("CommON", "1");
        f.setting("Comm Port", "1");
        f.setting("1", line.link(), "Ports");
        configure(f);
        start();
    }
    LineStation() : LineStation([](StationFixture&) {}) {}
    void start();

    StationFixture f;
    PluggableLine line;
};

// One watchdog tick: the handler restarts Timer1, which is stopped again so that no real
// tick interleaves with the test's own.
void tick(txw::Form1& w);

// Message boxes on the screen now.
int openMessageBoxes();

// The worked example frame with another raw frequency (bytes 4-5, hundredths of a MHz).
std::string frameWithFreq(int raw);

// Writes `frame` to the line and waits until the window has shown it; false on time-out.
bool sendAndWaitShown(txw::Form1& w, PtyPair& pty, const std::string& frame);

}  // namespace txwtest
