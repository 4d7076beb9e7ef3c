// The trend window's way in. The window and Qt Charts live in a library of their own
// (libtxtrends.so, in the program's private folder) that the station loads the first time
// "&Trends" is chosen: a station whose trends are never opened never maps Qt Charts.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

#include "station/history/history.h"
#include "station/events/journal_event.h"

class QWidget;

namespace txw::history {

// The journal's events in a range (UTC), for the marks.
using EventSource = std::function<QList<JournalEvent>(QDateTime from, QDateTime to)>;

// An early warning's line, drawn dashed from where the reading stands to the alarm's level:
// values in the reading's unit (the reflected share in percent), times in seconds since the
// epoch.
struct TrendProjection {
    int reading = 0;  // Reading, or -1 for the reflected share
    std::int64_t fromS = 0;
    double fromValue = 0;
    std::int64_t crossingS = 0;
    double level = 0;
    QString label;  // "45 °C at 14:32"
};

// What the library hands back: the window (owned by the caller) and its refresh, to be called
// once per write of the history so that the live range follows the writes; and the early
// warnings to draw (an empty list takes them away).
struct TrendWindowHandle {
    QWidget* window = nullptr;
    std::function<void()> refreshLive;
    std::function<void(QList<TrendProjection>)> setProjections;
};

// The library's one entry: a trend window on the history file at `historyPath`.
using TrendWindowEntry = TrendWindowHandle (*)(const QString& historyPath, Clock clock, EventSource events);
inline constexpr const char* kTrendsLibrary = "txtrends";
inline constexpr const char* kTrendsEntry = "txw_trend_window";

// The entry, loaded at the first call and kept; nullptr and `error` the reason (the file tried
// and why), the same on every call, when the library cannot be had.
TrendWindowEntry trendWindowEntry(QString* error);

}  // namespace txw::history
