/*
 * Folds telemetry samples and raised alarms into running figures for one reporting period and
 * renders them as a plain-text table. The add methods only accumulate, and reportText leaves the
 * state untouched, so the next period starts only when the caller calls reset. Times are passed
 * in, never read from the clock.
 */
#include "station/alerts/day_report.h"

#include "station/events/event_kinds.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace txw {

namespace {

// A gap in the telemetry longer than this is not counted as time on air.
constexpr qint64 kLongestSampleGap = 60;

// The raw readings are integers; dividing by scale gives the displayed unit, so a raw 453 with
// scale 10 becomes 45.3.
struct Quantity {
    const char* name;
    const char* unit;
    double scale;
    int decimals;
};
// The rows must keep the order of the values array in addReadings, because both are indexed by the
// same i.
constexpr Quantity kQuantity[DayStats::kQuantities] = {
    {"Forward", "W", 10.0, 1}, {"Reflected", "W", 10.0, 1}, {"Temperature", "C", 10.0, 1},
    {"Supply", "V", 10.0, 1},  {"Current", "A", 10.0, 1},   {"Modulation", "", 1.0, 0},
};

// Rounds down to whole minutes: 7509 s gives "2 h 05 min".
QString duration(qint64 seconds) {
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void DayStats::addReadings(const TxStatus& status, const QDateTime& now) {
    const TxReadings& r = status.raw;
    // The interval is credited by the state at its start, so it counts even if the station has
    // just gone off air. A clock set back gives a negative gap and adds nothing.
    if (lastSample_.isValid() && lastOnAir_) {
        const qint64 gap = lastSample_.secsTo(now);
        if (gap > 0 && gap <= kLongestSampleGap) onAirSeconds_ += gap;
    }
    lastSample_ = now;
    lastOnAir_ = r.valid && status.onAir;
    if (!r.valid) return;
    const std::int32_t values[kQuantities] = {r.forward, r.reflect, r.temp, r.volt, r.current, r.mod};
    for (int i = 0; i < kQuantities; ++i) {
        const double v = values[i] / kQuantity[i].scale;
        Range& g = ranges_[i];
        // The first sample sets both ends; compared with the initial 0, the minimum of positive
        // readings would stay at 0.
        g.min = g.count ? std::min(g.min, v) : v;
        g.max = g.count ? std::max(g.max, v) : v;
        g.sum += v;
        ++g.count;
    }
}

void DayStats::addEvent(const JournalEvent& event) {
    if (event.kind == eventkind::kAlarmRaised) alarms_ << event;
}

void DayStats::reset(const QDateTime& now) {
    *this = DayStats();
    // The assignment above also clears lastSample_, so the stretch across a reset counts in
    // neither period.
    since_ = now;
}

QString DayStats::reportText(const QString& stationName, const QDateTime& runningSince, const QDateTime& now) const {
    const QLocale c = QLocale::c();
    QString t = QStringLiteral("Daily report of %1\nPeriod: %2 to %3\nStation running since: %4\nOn air: %5\n\n")
                    .arg(stationName, since_.toString(Qt::ISODate), now.toString(Qt::ISODate),
                         runningSince.toString(Qt::ISODate), duration(onAirSeconds_));
    // A negative width pads on the right; these widths must match the rows below.
    t += QStringLiteral("%1%2%3%4\n")
             .arg(QStringLiteral("Reading"), -16)
             .arg(QStringLiteral("min"), 8)
             .arg(QStringLiteral("mean"), 10)
             .arg(QStringLiteral("max"), 10);
    for (int i = 0; i < kQuantities; ++i) {
        const Range& g = ranges_[i];
        const QString label =
            QStringLiteral("%1%2")
                .arg(QLatin1String(kQuantity[i].name))
                .arg(*kQuantity[i].unit ? QStringLiteral(" (%1)").arg(QLatin1String(kQuantity[i].unit)) : QString());
        if (!g.count) {
            t += QStringLiteral("%1no readings\n").arg(label, -16);
            continue;
        }
        const int d = kQuantity[i].decimals;
        t += QStringLiteral("%1%2%3%4\n")
                 .arg(label, -16)
                 .arg(c.toString(g.min, 'f', d), 8)
                 .arg(c.toString(g.mean(), 'f', d + 1), 10)
                 .arg(c.toString(g.max, 'f', d), 10);
    }
    t += QStringLiteral("\nAlarms of the day: %1\n").arg(alarms_.size());
    for (const JournalEvent& e : alarms_)
        t += QStringLiteral("  %1  %2  %3\n")
                 .arg(e.time.toLocalTime().toString(QStringLiteral("HH:mm:ss")), e.severity,
                      e.text.isEmpty() ? e.subject : e.text);
    return t;
}

QDateTime nextReportTime(const QTime& at, const QDateTime& now) {
    QDateTime t(now.date(), at, now.timeZone());
    // At exactly the report time the next day is chosen. Adding a calendar day instead of 24 hours
    // keeps the local hour across a clock change.
    if (t <= now) t = QDateTime(now.date().addDays(1), at, now.timeZone());
    return t;
}

}  // namespace txw
