// The kinds of the station's events ("alarm.raised", "telemetry.lost", ...): words joined by
// dots, the first word the family. One rule decides which events a list of kinds takes, in the
// journal's filters, the command-line reader and the alerts' MailKinds / WebhookKinds alike.
#pragma once

#include <QString>
#include <QStringList>

namespace txw {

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
