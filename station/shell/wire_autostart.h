// "Start with the desktop" as a checkable menu item: checked while the autostart entry is on,
// and toggling it writes or removes the entry.
#pragma once

#include <QAction>

#include <functional>

#include "station/shell/autostart.h"
#include "station/shell/station_subsystem.h"

namespace txw {

using AutostartErrorReport = std::function<void(const AutostartError&)>;

// Makes item checkable and ties it to the entry. When the entry cannot be changed, the item
// goes back to the entry's real state and report is called (without one, a message box says
// what failed). The item's caption is left as it is.
void attachAutostart(QAction& item, Autostart autostart, AutostartErrorReport report = {});

// "Start with the desktop" as a subsystem of the host, for the current user's entry: offered where
// the face has a menu.
class AutostartSubsystem : public StationSubsystem {
public:
    explicit AutostartSubsystem(const SubsystemContext& context) : StationSubsystem(context) {}
    QString name() const override;
    void start() override;
    // The item keeps following the entry; it ends with the menu.
    void stop() override {}
};

}  // namespace txw
