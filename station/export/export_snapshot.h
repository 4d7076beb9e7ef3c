// What the exporters show: the station's state at one moment, copied by the main thread and
// handed whole to the endpoint's thread and the MQTT publisher, which only read it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <vector>

#include "station/core/tx_status.h"
#include "station/journal/journal_event.h"

namespace txw {

// An active early warning: where the reading is heading and when it gets there.
struct ForecastState {
    QString alarm;  // the alarm it heads for: "temperature", "reflected", "supply", ...
    QString unit;   // "°C", "%", "V", "A", "W"
    QString text;   // as the journal has it
    double reading = 0;
    double ratePerMin = 0;  // negative while falling
    double level = 0;
    QDateTime since;     // UTC: when it was raised
    QDateTime crossing;  // UTC: when the line reaches the level
};

struct ExportSnapshot {
    QString station;  // the configured station name
    TxReadings raw;   // raw.valid false: the readings are blanked
    bool onAir = false;
    bool locked = false;
    bool telemetryUp = false;
    std::int32_t transmitterId = -1;   // the last ID seen on the line; -1 before any frame
    std::vector<AlarmState> alarms;    // the qualified alarms, enabled or not
    std::vector<JournalEvent> events;  // the most recent last, at most kExportEventCount
    std::uint64_t eventsVersion = 0;   // changes with `events` (0: unknown, never cached)
    std::uint64_t framesDecoded = 0;
    std::uint64_t linesDropped = 0;
    QDateTime lastFrame;  // UTC; invalid before the first frame
    QDateTime time;       // UTC: when this state was taken

    // The active early warnings.
    std::vector<ForecastState> forecasts;
};

inline constexpr std::size_t kExportEventCount = 20;

struct BuildInfo {
    QString version;
    QString qtVersion;
};

// The Prometheus text exposition (version 0.0.4) of the snapshot. Readings that are blanked are
// left out; the counters, the state flags, the alarms and the build info are always there.
QByteArray renderMetrics(const ExportSnapshot& s, const BuildInfo& build);

// A label value in the exposition format: backslash, double quote and line feed escaped.
QByteArray escapeLabelValue(const QString& value);

// The status document of /status.json and of the MQTT status topic: the readings (null while
// blanked) under the history export's names, the state flags, the active alarms, the active
// forecasts and the time.
// `withEvents` adds the recent events for the web page.
QJsonObject statusDocument(const ExportSnapshot& s, bool withEvents);

// The status document as compact JSON; with `events` (the recent events as eventsJson() gives
// them) added as its "events" member. The same text as statusDocument(s, true) would give.
QByteArray statusJson(const ExportSnapshot& s, const QByteArray* events = nullptr);
// The "events" array of the status document, as compact JSON.
QByteArray eventsJson(const ExportSnapshot& s);

// A UTC time as ISO 8601 with milliseconds and "Z".
QString isoUtc(const QDateTime& t);

}  // namespace txw
