// The station and the subsystems that follow it (journal, history, alerts, forecasts, exporters,
// SNMP, the alarms' dialog, the autostart entry), in one list with the joins between them, for
// the program with its window and without one.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace txw {

class AlertsSubsystem;
class ExportLink;
class ExportSubsystem;
class ForecastSubsystem;
class HistorySubsystem;
class JournalSubsystem;
class SettingsStore;
class Station;
class StationSubsystem;
class StationUi;

class StationHost {
public:
    // Makes the station of `store` (with it the operator session); a StationError when the
    // station cannot be made. Nothing follows it until start().
    explicit StationHost(SettingsStore& store);
    ~StationHost();

    Station& station() { return *station_; }

    // The subsystems stop (last first) when this goes, before the face they were given.
    class [[nodiscard]] Running {
    public:
        explicit Running(StationHost& host) : host_(host) {}
        ~Running() { host_.stop(); }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        StationHost& host_;
    };

    // Makes and starts the subsystems with `ui` as their face, in their order, their menu items
    // in it ("E&vents", "&Trends", "A&lerts", then the others). TXWATCH_BENCH_BARE=1 starts none:
    // the benchmarks measure the station with and without them. Call after the window (if any)
    // is built.
    Running start(StationUi& ui);
    // Stops them, last first; nothing when none runs.
    void stop();

    // Each subsystem reads its own settings again: the alarm rules, the history's retention, the
    // alerts' channels in place; the exporters and the SNMP agent start over (their endpoint and
    // publisher too). The journal and the history keep their files.
    void reloadSettings();

    // The running exporters, null without them.
    ExportLink* exporters() const;

private:
    struct Entry {
        std::unique_ptr<StationSubsystem> subsystem;
        std::function<void()> join;  // its joins to those before it, made each time it starts
    };
    template <class S, class... Args>
    S& add(std::function<void()> join, Args&&... args);
    void declareSubsystems(StationUi& ui);
    void start(Entry& entry);
    void joinJournalToTrends();
    void joinJournalToAlerts();
    void joinForecastToTrends();
    void joinExporters();

    SettingsStore& store_;
    std::unique_ptr<Station> station_;
    std::vector<Entry> subsystems_;
    JournalSubsystem* journal_ = nullptr;
    HistorySubsystem* history_ = nullptr;
    AlertsSubsystem* alerts_ = nullptr;
    ForecastSubsystem* forecast_ = nullptr;
    ExportSubsystem* exporters_ = nullptr;
};

}  // namespace txw
