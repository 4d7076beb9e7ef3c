// The one name of the station, used by the alerts, the webhooks, the metrics' labels, the MQTT
// topics and the status page: `[Station] Name`; where it is absent or blank, the older
// `[Alerts] StationName`, then `[Export] StationName`; else the machine's host name.
#pragma once

#include <QString>
#include <functional>

namespace txw {

class SettingsStore;

// The rule itself: `read(group, key)` gives a stored text (empty when absent).
QString stationNameOf(const std::function<QString(const QString& group, const QString& key)>& read,
                      const QString& hostName);

// The name from the settings profile, with this machine's host name last.
QString stationName(const SettingsStore& store);

}  // namespace txw
