/*
 * Gathers status, link, alarm, forecast and event updates in one working state. Each update but
 * the counters then copies that state whole into a new immutable snapshot, which becomes the
 * current one and goes to the sinks. Whoever still holds an older snapshot sees it unchanged.
 */
#include "station/export/export_feed.h"

namespace txw {

ExportFeed::ExportFeed(QString stationName) {
    state_.station = std::move(stationName);
    current_ = std::make_shared<const ExportSnapshot>(state_);
}

void ExportFeed::onStatus(const TxStatus& status, UpdateSource source, const QDateTime& nowUtc) {
    state_.raw = status.raw;
    state_.onAir = status.onAir;
    state_.locked = status.frequencyLocked;
    state_.time = nowUtc;
    // Blanked readings leave the last identifier, the last frame's time and telemetryUp as they
    // were.
    if (status.raw.valid) {
        state_.transmitterId = status.raw.id;
        if (source != UpdateSource::Watchdog) {
            state_.lastFrame = nowUtc;
            state_.telemetryUp = true;
        }
    }
    publish();
}

void ExportFeed::onLinkChanged(bool alive, const QDateTime& nowUtc) {
    state_.telemetryUp = alive;
    state_.time = nowUtc;
    publish();
}

void ExportFeed::setCounters(std::uint64_t framesDecoded, std::uint64_t linesDropped) {
    state_.framesDecoded = framesDecoded;
    state_.linesDropped = linesDropped;
}

void ExportFeed::setAlarms(std::vector<AlarmState> alarms, const QDateTime& nowUtc) {
    state_.alarms = std::move(alarms);
    state_.time = nowUtc;
    publish();
}

void ExportFeed::setForecasts(std::vector<ForecastState> forecasts, const QDateTime& nowUtc) {
    state_.forecasts = std::move(forecasts);
    state_.time = nowUtc;
    publish();
}

void ExportFeed::onEvent(const JournalEvent& event) {
    state_.events.push_back(event);
    // Grows even when the trimming below keeps the list at the same length, so the count still
    // shows a new event.
    ++state_.eventsVersion;
    if (state_.events.size() > kExportEventCount)
        state_.events.erase(
            state_.events.begin(),
            state_.events.begin() + static_cast<std::ptrdiff_t>(state_.events.size() - kExportEventCount));
    // These sinks run before publish, so current() does not hold the event yet.
    for (const EventSink& sink : eventSinks_) sink(event);
    publish();
}

void ExportFeed::publish() {
    current_ = std::make_shared<const ExportSnapshot>(state_);
    for (const Sink& sink : sinks_) sink(current_);
}

}  // namespace txw
