/*
 * Turns one entry of a kinds list into an exact kind or a family prefix, then tests an event's
 * kind against it.
 */
#include "station/events/event_kinds.h"

namespace txw {

KindPattern kindPattern(const QString& entry) {
    // Only the star goes: "alarm.*" becomes "alarm.", whose dot keeps "alarms.x" out.
    if (entry.endsWith(QLatin1String(".*"))) return {QString(), entry.chopped(1)};
    if (!entry.contains(QLatin1Char('.'))) return {QString(), entry + QLatin1Char('.')};
    return {entry, QString()};
}

bool kindMatches(const QString& entry, const QString& kind) {
    const KindPattern p = kindPattern(entry);
    return p.family.isEmpty() ? kind == p.exact : kind.startsWith(p.family);
}

bool kindMatches(const QStringList& kinds, const QString& kind) {
    if (kinds.isEmpty()) return true;
    for (const QString& k : kinds)
        if (kindMatches(k, kind)) return true;
    return false;
}

}  // namespace txw
