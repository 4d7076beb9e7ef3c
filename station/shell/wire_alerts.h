// The alerts joined to the running station: its readings and link state feed them, the tray
// icon shows their desktop notices, and the tray item "A&lerts" opens their dialog behind the login.
#pragma once

#include <memory>

#include "station/shell/station_subsystem.h"

namespace txw {

class AlertService;
class StationUi;
class SettingsStore;
class Station;

std::unique_ptr<AlertService> attachAlerts(Station& station, StationUi& ui, SettingsStore& store);


// The alerts as a subsystem of the host: its item "A&lerts"; a reload reads the channels and
// rules again and says what is wrong with them.
class AlertsSubsystem : public StationSubsystem {
public:
    explicit AlertsSubsystem(const SubsystemContext& context);
    ~AlertsSubsystem() override;
    QString name() const override;
    void start() override;
    void stop() override;
    void reload() override;
    // Null while stopped.
    AlertService* service() const { return service_.get(); }

private:
    std::unique_ptr<AlertService> service_;
};

}  // namespace txw
