// The exporters' view of the station, kept on the main thread: each update makes a new
// snapshot and hands it to every sink (the endpoint, the MQTT publisher). A sink only stores
// the pointer or queues work; nothing here waits on a client or a broker.
#pragma once

#include <QDateTime>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "station/core/tx_status.h"
#include "station/export/export_snapshot.h"

namespace txw {

using SnapshotPtr = std::shared_ptr<const ExportSnapshot>;

class ExportFeed {
public:
    using Sink = std::function<void(const SnapshotPtr&)>;
    using EventSink = std::function<void(const JournalEvent&)>;

    explicit ExportFeed(QString stationName);

    void addSink(Sink sink) { sinks_.push_back(std::move(sink)); }
    void addEventSink(EventSink sink) { eventSinks_.push_back(std::move(sink)); }

    // A status update of the station; frames and replies (not the watchdog) set the time of
    // the last frame.
    void onStatus(const TxStatus& status, UpdateSource source, const QDateTime& nowUtc);
    void onLinkChanged(bool alive, const QDateTime& nowUtc);
    // Taken along with the next update.
    void setCounters(std::uint64_t framesDecoded, std::uint64_t linesDropped);
    void setAlarms(std::vector<AlarmState> alarms, const QDateTime& nowUtc);
    void setForecasts(std::vector<ForecastState> forecasts, const QDateTime& nowUtc);
    // A journal event: kept among the recent ones and handed to the event sinks.
    void onEvent(const JournalEvent& event);

    SnapshotPtr current() const { return current_; }

private:
    void publish();

    ExportSnapshot state_;
    SnapshotPtr current_;
    std::vector<Sink> sinks_;
    std::vector<EventSink> eventSinks_;
};

}  // namespace txw
