// The kinds of the station's events ("alarm.raised", "telemetry.lost", ...) and the one rule by
// which a list of kinds picks events: in the journal's filters, the command-line reader and the
// alerts' MailKinds / WebhookKinds alike.
#pragma once

#include <QString>
#include <QStringList>

namespace txw {

// What one entry of a list of kinds takes. "alarm.*" is the family: every kind that begins with
// "alarm.". "alarm" (or "alarm.raised") is that kind and its family: "alarm" itself, and every
// "alarm.<...>". `exact` is empty for a family-only entry; `family` is the prefix, dot included.
struct KindPattern {
    QString exact;
    QString family;
};
KindPattern kindPattern(const QString& entry);

// True when `kind` is taken by `entry` (see KindPattern).
bool kindMatches(const QString& entry, const QString& kind);
// True when `kind` is taken by an entry of `kinds`; an empty list takes every kind.
bool kindMatches(const QStringList& kinds, const QString& kind);

}  // namespace txw
