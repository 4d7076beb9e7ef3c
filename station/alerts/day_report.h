// The daily report: the day's minimum, mean and maximum of the main readings, the alarms of
// the day, the time on air and since when the station runs. Plain state fed with readings and
// events over injected time; the text is a plain function of it.
#pragma once

#include "station/core/tx_status.h"
#include "station/events/journal_event.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <array>

namespace txw {

class DayStats {
public:
    void addReadings(const TxStatus& status, const QDateTime& now);
    void addEvent(const JournalEvent& event);
    void reset(const QDateTime& now);

    struct Range {
        double min = 0, max = 0, sum = 0;
        qint64 count = 0;
        double mean() const { return count ? sum / static_cast<double>(count) : 0.0; }
    };
    // Forward, reflected, temperature, supply, current, modulation.
    static constexpr int kQuantities = 6;
    const std::array<Range, kQuantities>& ranges() const { return ranges_; }
    qint64 onAirSeconds() const { return onAirSeconds_; }
    const QList<JournalEvent>& alarms() const { return alarms_; }
    QDateTime since() const { return since_; }

    QString reportText(const QString& stationName, const QDateTime& runningSince, const QDateTime& now) const;

private:
    std::array<Range, kQuantities> ranges_{};
    qint64 onAirSeconds_ = 0;
    QDateTime lastSample_;
    bool lastOnAir_ = false;
    QList<JournalEvent> alarms_;
    QDateTime since_;
};

// The next time of the daily report strictly after `now`, in `now`'s time zone.
QDateTime nextReportTime(const QTime& at, const QDateTime& now);

}  // namespace txw
