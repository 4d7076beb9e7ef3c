// The trend history joined to the station: every status update goes into the history, and the
// tray's "&Trends" opens the trend window.
#pragma once

#include <memory>

#include "station/history/history.h"
#include "station/history/trend_module.h"
#include "station/shell/station_subsystem.h"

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

// The history as a subsystem of the host: its item "&Trends"; a reload reads its retention again
// (its file stays).
class HistorySubsystem : public StationSubsystem {
public:
    explicit HistorySubsystem(const SubsystemContext& context) : StationSubsystem(context) {}
    QString name() const override;
    void start() override;
    void stop() override;
    void reload() override;
    // Null while stopped.
    HistoryAttachment* attachment() const { return attachment_.get(); }

private:
    std::unique_ptr<HistoryAttachment> attachment_;
};

}  // namespace txw
