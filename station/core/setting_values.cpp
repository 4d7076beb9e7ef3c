/*
 * Parses trimmed settings texts, returning nullopt for an unreadable one so that callers can tell
 * it from false or 0.
 */
#include "station/core/setting_values.h"

#include <cmath>

namespace txw {

std::optional<bool> settingBool(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == u"true" || t == u"1" || t == u"yes" || t == u"on") return true;
    if (t == u"false" || t == u"0" || t == u"no" || t == u"off") return false;
    return std::nullopt;
}

std::optional<double> settingNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace txw
