// The lamp's blink timer over QTimer.
#include "controls/lamp/lamp_timer.h"

#include <utility>

namespace lampctl {

LampTimer::LampTimer(std::function<void()> onTick) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, std::move(onTick));
}

void LampTimer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    apply();
}

void LampTimer::setInterval(int ms) {
    interval_ = ms;
    apply();
}

void LampTimer::apply() {
    // Negative intervals are stored as given but, like 0, never tick.
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

}  // namespace lampctl
