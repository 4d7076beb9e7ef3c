// The early warning joined to the running station: the readings of every update go into the
// forecast rules, the alarm engine's levels and states come along, and each forecast raised or
// cleared is a journal event (and so a desktop notice or a webhook call through the alerts).
#pragma once

#include "station/forecast/forecast_rules.h"
#include "station/shell/station_subsystem.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace txw {

class ExportFeed;
struct HistoryAttachment;
class JournalAttachment;
class SettingsStore;
class Station;

// The [Forecast] settings of the profile; the warnings name the keys that were not usable.
forecast::SettingsLoad loadForecastSettings(const SettingsStore& store);

class ForecastLink : public QObject {
    Q_OBJECT
public:
    ForecastLink(Station& station, JournalAttachment& journal, forecast::Settings settings);

    const forecast::Engine& engine() const { return engine_; }
    // Fits and decides now (every second while readings come or a forecast stands).
    void evaluate();

signals:
    // A forecast was raised or cleared, or an active one's crossing moved.
    void forecastsChanged();

private:
    forecast::AlarmSides alarmSides() const;

    JournalAttachment& journal_;
    forecast::Engine engine_;
    QTimer timer_;
    qint64 lastSecond_ = -1;
};

// The exporters' share: the active forecasts whenever they change (and once at once).
// The connection ends with `lifetime` (the exporters, when they can be rebuilt before the
// forecasts end).
void connectForecastToExport(ForecastLink& forecast, ExportFeed& feed, QObject* lifetime = nullptr);

// The trend window's share: the active forecasts as dashed lines to their levels.
void connectForecastToTrends(ForecastLink& forecast, HistoryAttachment& history);

// Reads [Forecast], records its warnings and starts the rules.
std::unique_ptr<ForecastLink> attachForecast(Station& station, JournalAttachment& journal, const SettingsStore& store);

class JournalSubsystem;

// The early warning as a subsystem of the host, after the journal it records in and whose alarm
// engine it reads. [Forecast] is read when it starts.
class ForecastSubsystem : public StationSubsystem {
public:
    ForecastSubsystem(const SubsystemContext& context, JournalSubsystem& journal);
    ~ForecastSubsystem() override;
    QString name() const override;
    void start() override;
    void stop() override;
    // Null while stopped.
    ForecastLink* link() const { return link_.get(); }

private:
    JournalSubsystem& journal_;
    std::unique_ptr<ForecastLink> link_;
};

}  // namespace txw
