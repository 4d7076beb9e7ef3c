// The exporters attached to the running station: the [Export] settings are read once at start;
// the endpoint and the MQTT publisher run when configured, fed by the station's signals. What
// goes wrong is printed in the print area (the log without a window), and the station runs on without them.
#pragma once

#include <QObject>
#include <memory>

#include "station/shell/station_subsystem.h"

namespace txw {

class Station;
class StationUi;
class SettingsStore;
class ExportFeed;

class ExportLink : public QObject {
public:
    ~ExportLink() override;
    // Where the journal hands its events and alarm states.
    virtual ExportFeed& feed() = 0;
    // The status page's address ("http://127.0.0.1:9731/"), empty without an endpoint.
    virtual QString pageUrl() const = 0;

protected:
    using QObject::QObject;
};

// Keeps `feed` up to date with the station's updates, link changes and counters, for as long as
// `context` lives.
void followStation(Station& station, ExportFeed& feed, QObject* context);

// Nothing listens and nothing connects unless [Export] asks for it.
std::unique_ptr<ExportLink> attachExport(Station& station, StationUi& ui, SettingsStore& store);

// The exporters as a subsystem of the host: its item "Status Pa&ge" (with an endpoint). A reload
// starts them over: the old endpoint lets its port go before the new one takes it.
class ExportSubsystem : public StationSubsystem {
public:
    explicit ExportSubsystem(const SubsystemContext& context) : StationSubsystem(context) {}
    QString name() const override;
    void start() override;
    void stop() override;
    OnReload onReload() const override { return OnReload::Restart; }
    // Null while stopped and without [Export].
    ExportLink* link() const { return link_.get(); }

private:
    std::unique_ptr<ExportLink> link_;
};

}  // namespace txw
