// What every part that follows the station is to its host: it starts (reads its settings, makes
// its parts, follows the station's signals, offers its menu items and notices through the
// program's face), reads its settings again on a reload, and stops (lets go of what it runs; its
// items stay in the menu and reach nothing). The host (station/shell/station_host) keeps them in
// one list and joins them.
#pragma once

#include <QString>

namespace txw {

class SettingsStore;
class Station;
class StationUi;

// What a subsystem is given: the station it follows, the program's face and the settings.
struct SubsystemContext {
    Station& station;
    StationUi& ui;
    SettingsStore& store;
};

class StationSubsystem {
public:
    // How a reload of the settings reaches it: read again in place, or stopped and started again
    // (its listeners and connections start over).
    enum class OnReload { ReadAgain, Restart };

    virtual ~StationSubsystem() = default;

    // Its name in the station's words ("journal", "export"), as its failures are said.
    virtual QString name() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual OnReload onReload() const { return OnReload::ReadAgain; }
    // Reads its settings again in place (nothing for one that reads them only when it starts).
    virtual void reload() {}

protected:
    explicit StationSubsystem(const SubsystemContext& context) : context_(context) {}
    SubsystemContext context_;
};

}  // namespace txw
