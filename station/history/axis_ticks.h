// Where a chart's axes carry their ticks: on round numbers (0, 250, 500 W) and on whole
// seconds, minutes, hours, days, months or years of local time, never 5413.8 or 23:59.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace txw::history {

// A value axis: a step of 1, 2, 2.5 or 5 times a power of ten giving at most `maxTicks`
// intervals over [lo, hi], and the range widened to whole steps. `decimals` is what a label of
// the step needs.
struct ValueTicks {
    double step = 1;
    double lo = 0, hi = 1;
    int decimals = 0;
};
ValueTicks valueTicks(double lo, double hi, int maxTicks);

// A time axis: the ticks inside [fromS, toS] (UTC seconds) at the smallest round step of local
// time that keeps them to `maxTicks`, with the label each shows.
struct TimeTick {
    std::int64_t atS = 0;
    QString label;
};
std::vector<TimeTick> timeTicks(std::int64_t fromS, std::int64_t toS, int maxTicks);

}  // namespace txw::history
