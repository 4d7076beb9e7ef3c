/*
 * Maps severities to their lower-case names and back, so that parseSeverity reads whatever
 * severityName writes.
 */
#include "station/events/severity.h"

namespace txw {

std::optional<Severity> parseSeverity(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("info")) return Severity::Info;
    if (t == QLatin1String("warning")) return Severity::Warning;
    if (t == QLatin1String("critical")) return Severity::Critical;
    return std::nullopt;
}

QString severityName(Severity severity) {
    switch (severity) {
    case Severity::Info:
        return QStringLiteral("info");
    case Severity::Warning:
        return QStringLiteral("warning");
    case Severity::Critical:
        return QStringLiteral("critical");
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn when a
    // new severity lacks its name.
    return QStringLiteral("info");
}

Severity eventSeverity(const JournalEvent& event) { return parseSeverity(event.severity).value_or(Severity::Info); }

}  // namespace txw
