// Built against the alerts alone: their own headers, the shared event types under them and the
// core are found.
#include "station/alerts/alert_rules.h"
#include "station/core/tx_status.h"
#include "station/events/event_kinds.h"
#include "station/events/journal_event.h"

bool probeKind = txw::kindMatches(QStringLiteral("alarm"), QStringLiteral("alarm.raised"));
