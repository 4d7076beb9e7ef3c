// The lamp's blink timer, with the behaviour of a desktop form timer: it ticks on
// the user-interface thread every interval while enabled, and an interval of 0
// (or below) gives no ticks at all, where a bare QTimer would fire continuously.
#pragma once

#include <QTimer>
#include <functional>

namespace lampctl {

class LampTimer {
public:
    explicit LampTimer(std::function<void()> onTick);

    bool enabled() const { return enabled_; }
    int interval() const { return interval_; }
    // Enabling a timer that is already enabled keeps its countdown running.
    void setEnabled(bool on);
    // A new interval on an enabled timer restarts its countdown.
    void setInterval(int ms);
    // The next tick is due: enabled with an interval above 0.
    bool ticking() const { return timer_.isActive(); }
    // Precise: Qt's default coarse timer lets a tick come up to 5 % early or late.
    Qt::TimerType timerType() const { return timer_.timerType(); }

private:
    void apply();

    QTimer timer_;
    bool enabled_ = false;
    int interval_ = 0;
};

}  // namespace lampctl
