// The kinds of the station's events ("alarm.raised", "telemetry.lost", ...): words joined by
// dots, the first word the family. One rule decides which events a list of kinds takes, in the
// journal's filters, the command-line reader and the alerts' MailKinds / WebhookKinds alike.
#pragma once

#include <QString>
#include <QStringList>

namespace txw {

// The kinds that more than the recorder, which writes them, reads: the alerts, the SNMP agent's
// notifications, the alarms' what-if tool.
namespace eventkind {
inline constexpr QLatin1String kAlarmRaised("alarm.raised");
inline constexpr QLatin1String kAlarmCleared("alarm.cleared");
inline constexpr QLatin1String kAlarmAcknowledged("alarm.acknowledged");
inline constexpr QLatin1String kTelemetryLost("telemetry.lost");
inline constexpr QLatin1String kTelemetryRestored("telemetry.restored");
}  // namespace eventkind

// What one entry of a list of kinds takes. An entry ending in ".*" names a family: "alarm.*"
// takes every kind that begins with "alarm.". A single word names its family too: "alarm" is
// "alarm.*", as the alerts' settings write it. Any other entry ("alarm.raised") names one kind.
// Either `exact` or `family` (the prefix, dot included) is set.
struct KindPattern {
    QString exact;
    QString family;
};
KindPattern kindPattern(const QString& entry);

// True when `kind` is taken by `entry` (see KindPattern); with regard to case.
bool kindMatches(const QString& entry, const QString& kind);
// True when `kind` is taken by an entry of `kinds`; an empty list takes every kind.
bool kindMatches(const QStringList& kinds, const QString& kind);

}  // namespace txw
