// The severity of the station's events and alarms, and its one text: "info", "warning",
// "critical". The journal's rows, the alerts' settings and messages, MQTT, SNMP and the alarm
// settings all write and read these names.
#pragma once

#include "station/events/journal_event.h"

#include <QString>

#include <optional>

namespace txw {

enum class Severity { Info = 0, Warning = 1, Critical = 2 };

// "info", "warning" or "critical", any case, blanks around allowed; nothing for another text.
std::optional<Severity> parseSeverity(const QString& text);
QString severityName(Severity severity);

// The severity of an event as its row carries it; an unknown text counts as info.
Severity eventSeverity(const JournalEvent& event);

}  // namespace txw
