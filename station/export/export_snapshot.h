// What the exporters make of the station's state at one moment (station/snapshot holds the
// plain state that the endpoint, the MQTT publisher and the SNMP agent share).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <vector>

#include "station/snapshot/station_snapshot.h"

namespace txw {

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
// forecasts and the time. `withEvents` adds what the web page shows beside: the recent events,
// the time of the last frame and the active alarms with their severity and since when.
QJsonObject statusDocument(const ExportSnapshot& s, bool withEvents);
// The web page's members of the status document ("last_frame", "active_alarms").
void insertPageMembers(QJsonObject& o, const ExportSnapshot& s);

// The status document as compact JSON; with `events` (the recent events as eventsJson() gives
// them) added as its "events" member along with the page's members. The same document as
// statusDocument(s, true) would give.
QByteArray statusJson(const ExportSnapshot& s, const QByteArray* events = nullptr);
// The "events" array of the status document, as compact JSON.
QByteArray eventsJson(const ExportSnapshot& s);

// A UTC time as ISO 8601 with milliseconds and "Z".
QString isoUtc(const QDateTime& t);

}  // namespace txw
