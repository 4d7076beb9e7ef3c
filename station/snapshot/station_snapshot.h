// The station's state at one moment, copied by the main thread and handed whole to the threads
// that show it (the metrics endpoint, the MQTT publisher, the SNMP agent), which only read it.
// A plain value: no subsystem's code comes with it.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

#include "station/core/tx_status.h"
#include "station/events/journal_event.h"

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

}  // namespace txw
