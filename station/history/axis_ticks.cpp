/*
 * Picks axis ticks: round steps for a value range, and calendar steps in local time for a time
 * range. Both try steps from fine to coarse and take the first whose count fits maxTicks.
 * timeTicks sifts the step table by rough length, has ticksOf build the real instants, counts
 * them, and labels those it keeps through labelOf.
 */
#include "station/history/axis_ticks.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace txw::history {

ValueTicks valueTicks(double lo, double hi, int maxTicks) {
    ValueTicks t;
    maxTicks = std::max(maxTicks, 1);
    // An empty or reversed range is widened by one unit, as the logarithm below needs a positive
    // number.
    if (!(hi > lo)) hi = lo + 1;
    const double rough = (hi - lo) / maxTicks;
    double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    for (;;) {
        bool found = false;
        for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
            const double step = m * magnitude;
            // The 1e-9 keeps an end that already lies on a multiple from being pushed a whole step
            // outward by rounding: 0.3 / 0.1 comes out just below 3.
            const double a = std::floor(lo / step + 1e-9) * step, b = std::ceil(hi / step - 1e-9) * step;
            // This counts intervals, so the ticks can number maxTicks + 1. For 3 to 47 with 5
            // allowed, steps 1 to 5 need 10 intervals or more, while step 10 needs exactly 5 and
            // gives 0 to 50.
            if ((b - a) / step <= maxTicks + 1e-9) {
                t.step = step;
                t.lo = a;
                t.hi = b;
                found = true;
                break;
            }
        }
        if (found) break;
        magnitude *= 10;
    }
    // 2.5 needs one more decimal than its power of ten.
    const double exponent = std::floor(std::log10(t.step) + 1e-9);
    // Step 0.25 has exponent -1 and gets 1 + 1 = 2 decimals; step 25 has exponent 1 and gets none.
    const bool half = std::fabs(t.step / std::pow(10.0, exponent) - 2.5) < 1e-9;
    t.decimals = std::max(0, static_cast<int>(-exponent) + (half ? 1 : 0));
    if (t.lo == 0) t.lo = 0;  // no "-0"
    return t;
}

namespace {

enum class Unit { Second, Day, Month, Year };
struct TimeStep {
    Unit unit;
    int count;  // seconds for Second (a divisor of a day), else days, months or years
};
// The order matters: timeTicks takes the first entry that fits, so entries must run from fine to
// coarse.
constexpr TimeStep kSteps[] = {
    {Unit::Second, 1},     {Unit::Second, 2},     {Unit::Second, 5},    {Unit::Second, 10},   {Unit::Second, 15},
    {Unit::Second, 30},    {Unit::Second, 60},    {Unit::Second, 120},  {Unit::Second, 300},  {Unit::Second, 600},
    {Unit::Second, 900},   {Unit::Second, 1800},  {Unit::Second, 3600}, {Unit::Second, 7200}, {Unit::Second, 10800},
    {Unit::Second, 21600}, {Unit::Second, 43200}, {Unit::Day, 1},       {Unit::Day, 2},       {Unit::Day, 7},
    {Unit::Month, 1},      {Unit::Month, 2},      {Unit::Month, 3},     {Unit::Month, 6},     {Unit::Year, 1},
    {Unit::Year, 2},       {Unit::Year, 5},       {Unit::Year, 10},
};

// Months count as 30 days and years as 365, which is enough for sifting because the real ticks are
// counted afterwards.
std::int64_t roughSeconds(const TimeStep& s) {
    switch (s.unit) {
    case Unit::Second:
        return s.count;
    case Unit::Day:
        return s.count * 86400LL;
    case Unit::Month:
        return s.count * 30LL * 86400;
    case Unit::Year:
        return s.count * 365LL * 86400;
    }
    return s.count;
}

// The local times of the step's ticks from `from` to `to`.
std::vector<QDateTime> ticksOf(const TimeStep& s, const QDateTime& from, const QDateTime& to) {
    std::vector<QDateTime> out;
    const QDate first = from.date(), last = to.date();
    switch (s.unit) {
    case Unit::Second:
        for (QDate d = first; d <= last && out.size() < 100000; d = d.addDays(1)) {
            const int start = d == first ? from.time().msecsSinceStartOfDay() / 1000 : 0;
            // Rounds up to the first multiple counted from local midnight: 01:01:40 is 3700 s, so
            // a 900 s step starts at k = 5, which is 01:15.
            for (int k = (start + s.count - 1) / s.count; k * s.count < 86400; ++k) {
                const QTime wall = QTime(0, 0).addSecs(k * s.count);
                const QDateTime t(d, wall);
                if (t > to) return out;
                if (!t.isValid() || t.time() != wall) continue;  // the hour skipped in spring
                // When clocks go back a wall time occurs twice, and the instant Qt picks can lie
                // before `from`.
                if (t >= from) out.push_back(t);
            }
        }
        break;
    case Unit::Day:
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            // Every second day on even days of the epoch's count; weeks on Mondays.
            if (s.count == 2 && d.toJulianDay() % 2 != 0) continue;
            if (s.count == 7 && d.dayOfWeek() != 1) continue;
            const QDateTime t = d.startOfDay();
            if (t >= from && t <= to) out.push_back(t);
        }
        break;
    case Unit::Month:
        for (QDate d(first.year(), first.month(), 1); d <= last; d = d.addMonths(1)) {
            // Months count from January, so a step of 3 gives January, April, July and October
            // wherever the range starts.
            if ((d.month() - 1) % s.count != 0) continue;
            const QDateTime t = d.startOfDay();
            if (t >= from && t <= to) out.push_back(t);
        }
        break;
    case Unit::Year:
        for (int y = first.year(); y <= last.year(); ++y) {
            if (y % s.count != 0) continue;
            const QDateTime t = QDate(y, 1, 1).startOfDay();
            if (t >= from && t <= to) out.push_back(t);
        }
        break;
    }
    return out;
}

QString labelOf(const TimeStep& s, const QDateTime& t, bool severalDays) {
    switch (s.unit) {
    case Unit::Second:
        if (s.count < 60) return t.toString(QStringLiteral("HH:mm:ss"));
        // Midnight names its day where the axis spans more than one.
        if (severalDays && t.time() == QTime(0, 0)) return t.toString(QStringLiteral("dd.MM."));
        return t.toString(QStringLiteral("HH:mm"));
    case Unit::Day:
        return t.toString(QStringLiteral("dd.MM."));
    case Unit::Month:
        return t.toString(t.date().month() == 1 ? QStringLiteral("MMM yyyy") : QStringLiteral("MMM"));
    case Unit::Year:
        return t.toString(QStringLiteral("yyyy"));
    }
    return {};
}

}  // namespace

// A range too long for every step gets the ten-year ticks, however many there are.
std::vector<TimeTick> timeTicks(std::int64_t fromS, std::int64_t toS, int maxTicks) {
    std::vector<TimeTick> out;
    if (toS <= fromS) return out;
    maxTicks = std::max(maxTicks, 1);
    const QDateTime from = QDateTime::fromSecsSinceEpoch(fromS), to = QDateTime::fromSecsSinceEpoch(toS);
    const bool severalDays = from.date() != to.date();
    for (const TimeStep& s : kSteps) {
        if ((toS - fromS) / roughSeconds(s) > maxTicks) continue;
        const std::vector<QDateTime> ticks = ticksOf(s, from, to);
        // Sifting can let one tick too many through: a 24-hour day from midnight to midnight with
        // 8 allowed passes at three hours (86400 / 10800 = 8) but has 9 ticks, so six hours with 5
        // ticks is taken.
        if (static_cast<int>(ticks.size()) > maxTicks) continue;
        for (const QDateTime& t : ticks) out.push_back({t.toSecsSinceEpoch(), labelOf(s, t, severalDays)});
        return out;
    }
    // Centuries: the years of the last step.
    for (const QDateTime& t : ticksOf(kSteps[std::size(kSteps) - 1], from, to))
        out.push_back({t.toSecsSinceEpoch(), t.toString(QStringLiteral("yyyy"))});
    return out;
}

}  // namespace txw::history
