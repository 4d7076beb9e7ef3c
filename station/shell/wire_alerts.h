// The alerts joined to the running station: its readings and link state feed them, the tray
// icon shows their desktop notices, and the tray item "A&lerts" opens their dialog behind the login.
#pragma once

#include <memory>

namespace txw {

class AlertService;
class StationUi;
class SettingsStore;
class Station;

std::unique_ptr<AlertService> attachAlerts(Station& station, StationUi& ui, SettingsStore& store);

}  // namespace txw
