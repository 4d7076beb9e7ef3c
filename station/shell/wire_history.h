// The trend history joined to the station: every status update goes into the history, and the
// tray's "&Trends" opens the trend window.
#pragma once

#include <memory>

#include "station/history/history.h"
#include "station/history/trend_module.h"

#include <QWidget>

namespace txw {

class Station;
class StationUi;
class SettingsStore;

// Owns the history and its window for as long as the station runs; destroying it writes what
// is held.
struct HistoryAttachment {
    std::unique_ptr<history::History> history;
    // Made the first time "&Trends" is chosen, from the trends library.
    std::unique_ptr<QWidget> window;
    // The journal's events for the window's marks, when a journal is there.
    history::EventSource events;
    // The early warnings to draw; the window takes the latest when it opens.
    QList<history::TrendProjection> projections;
    std::function<void(QList<history::TrendProjection>)> setProjections;
    void showProjections(QList<history::TrendProjection> p) {
        projections = std::move(p);
        if (setProjections) setProjections(projections);
    }
};

std::unique_ptr<HistoryAttachment> attachHistory(Station& station, StationUi& ui, SettingsStore& store);

}  // namespace txw
