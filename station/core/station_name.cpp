/*
 * Tries three settings entries in order of preference and falls back to the host name, with the
 * lookup passed in so that the rule itself needs no settings store.
 */
#include "station/core/station_name.h"

#include <QSysInfo>

#include "station/core/settings_store.h"

namespace txw {

QString stationNameOf(const std::function<QString(const QString& group, const QString& key)>& read,
                      const QString& hostName) {
    static const std::pair<const char*, const char*> keys[] = {
        {"Station", "Name"}, {"Alerts", "StationName"}, {"Export", "StationName"}};
    for (const auto& [group, key] : keys) {
        // Trimming comes before the test, so a name of only blanks moves on to the next key.
        const QString name = read(QLatin1String(group), QLatin1String(key)).trimmed();
        if (!name.isEmpty()) return name;
    }
    return hostName;
}

QString stationName(const SettingsStore& store) {
    return stationNameOf([&store](const QString& group, const QString& key) { return store.read(group, key, {}); },
                         QSysInfo::machineHostName());
}

}  // namespace txw
