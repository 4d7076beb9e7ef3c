// The exporters attached to the running station: the [Export] settings are read once at start;
// the endpoint and the MQTT publisher run when configured, fed by the station's signals. What
// goes wrong is printed in the print area (the log without a window), and the station runs on without them.
#pragma once

#include <QObject>
#include <memory>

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

}  // namespace txw
