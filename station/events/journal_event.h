// One event of the station's journal, and the state of one qualified alarm: the plain values
// that the journal hands to whoever follows it (the event viewer, the alerts, the exporters).
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace txw {

struct JournalEvent {
    qint64 id = 0;             // the journal's row id, unique in its database; 0 until recorded
    QDateTime time;            // UTC
    int utcOffsetSeconds = 0;  // the local offset at the time, kept for display
    QString kind;              // "alarm.raised", "telemetry.lost", "set.sent", ...
    QString severity;          // "info", "warning", "critical"
    QString subject;           // alarm name, setting key, ...
    QString text;              // for a person
    QJsonObject values;        // the structured values
};

struct AlarmState {
    QString name;      // "temperature", "reflected", "unlock", "off_air", "telemetry", ...
    QString severity;  // "warning" or "critical"
    bool enabled = true;
    bool active = false;  // raised and not yet cleared (or latched)
    bool acknowledged = false;
    QDateTime since;  // UTC: when it was raised (invalid while not active)
};

}  // namespace txw
