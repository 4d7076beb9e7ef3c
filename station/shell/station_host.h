// The subsystems that follow the station (journal, history, alerts, forecasts, exporters, SNMP)
// and the joins
// between them, for the program with its window and without one.
#pragma once

#include <memory>

namespace txw {

class AlertService;
class ExportLink;
class ForecastLink;
class JournalAttachment;
class SettingsStore;
class SnmpLink;
class Station;
class StationUi;
struct HistoryAttachment;

class StationHost {
public:
    // Attaches them all, their menu items in their order ("&Events", "&Trends", "A&lerts", then
    // the others). TXWATCH_BENCH_BARE=1 attaches none: the benchmarks measure the station with
    // and without them.
    StationHost(Station& station, StationUi& ui, SettingsStore& store);
    ~StationHost();

    // Each subsystem reads its own settings again: the alarm rules, the alerts' channels, the
    // exporters (rebuilt: their endpoint and publisher start over). The journal and the history
    // keep their files.
    void reloadSettings();

    JournalAttachment* journal() const { return journal_.get(); }
    HistoryAttachment* history() const { return history_.get(); }
    AlertService* alerts() const { return alerts_.get(); }
    ExportLink* exporters() const { return exporters_.get(); }

private:
    void attachExporters();

    Station& station_;
    StationUi& ui_;
    SettingsStore& store_;
    std::unique_ptr<JournalAttachment> journal_;
    std::unique_ptr<HistoryAttachment> history_;
    std::unique_ptr<AlertService> alerts_;
    std::unique_ptr<ForecastLink> forecast_;
    std::unique_ptr<ExportLink> exporters_;
    std::unique_ptr<SnmpLink> snmp_;
};

}  // namespace txw
