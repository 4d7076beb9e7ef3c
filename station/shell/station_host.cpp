#include "station/shell/station_host.h"

#include "station/alerts/alert_service.h"
#include "station/journal/journal.h"
#include "station/live/station.h"
#include "station/shell/station_subsystem.h"
#include "station/shell/wire_alerts.h"
#include "station/shell/wire_autostart.h"
#include "station/shell/wire_export.h"
#include "station/shell/wire_forecast.h"
#include "station/shell/wire_history.h"
#include "station/shell/wire_journal.h"
#include "station/shell/wire_snmp.h"

#include <ranges>

namespace txw {

StationHost::StationHost(SettingsStore& store) : store_(store), station_(std::make_unique<Station>(store)) {}

StationHost::~StationHost() { stop(); }

// The subsystems in their order: each may lean on those before it, the menu's items come in it
// ("E&vents", "&Trends", "A&lerts", "Status Pa&ge", "Ala&rms", "Start with the desktop"), and
// they stop the other way round. A new subsystem is one class and one line here.
void StationHost::declareSubsystems(StationUi& ui) {
    const SubsystemContext c{*station_, ui, store_};
    journal_ = &add<JournalSubsystem>({}, c);
    history_ = &add<HistorySubsystem>([this] { joinJournalToTrends(); }, c);
    alerts_ = &add<AlertsSubsystem>([this] { joinJournalToAlerts(); }, c);
    // The early warning: its events reach the alerts through the journal.
    forecast_ = &add<ForecastSubsystem>([this] { joinForecastToTrends(); }, c, *journal_);
    // The exporters follow the station from its first update on (none without [Export]).
    exporters_ = &add<ExportSubsystem>([this] { joinExporters(); }, c);
    // The SNMP agent shares the exporters' snapshots, or follows the station and the journal on
    // its own (none without [Snmp]).
    add<SnmpSubsystem>({}, c, *journal_, *exporters_);
    add<AlarmsSubsystem>({}, c, *journal_);
    add<AutostartSubsystem>({}, c);
}

// --- the joins ---------------------------------------------------------------------------

// The journal's alarms and SETs as the trend window's marks; a history file moved aside as an
// event of the journal (its failures are the health's).
void StationHost::joinJournalToTrends() {
    JournalAttachment* journal = journal_->attachment();
    HistoryAttachment* history = history_->attachment();
    history->events = [journal](const QDateTime& from, const QDateTime& to) { return journal->marks(from, to); };
    QObject::connect(history->history.get(), &history::History::notice, &journal->journal(),
                     [journal](const QString& kind, const QString& text) {
                         if (kind != QStringLiteral("history.store_reset")) return;
                         journal->journal().record(kind, QStringLiteral("warning"), QStringLiteral("history"), text);
                     });
}

// Every event of the journal reaches the alerts' rules, and the operator's acknowledgements
// their repeats.
void StationHost::joinJournalToAlerts() {
    Journal& journal = journal_->attachment()->journal();
    AlertService* alerts = alerts_->service();
    QObject::connect(&journal, &Journal::eventRecorded, alerts, &AlertService::onEvent);
    QObject::connect(&journal, &Journal::acknowledgeRequested, alerts,
                     [alerts](const QString& alarm) { alerts->onAcknowledged(alarm); });
}

void StationHost::joinForecastToTrends() {
    connectForecastToTrends(*forecast_->link(), *history_->attachment());
}

// The journal's events and alarm states and the active forecasts reach the exporters' feed, for
// as long as these exporters run.
void StationHost::joinExporters() {
    ExportLink* exporters = exporters_->link();
    if (!exporters) return;
    connectJournalToExport(*journal_->attachment(), exporters->feed(), exporters);
    connectForecastToExport(*forecast_->link(), exporters->feed(), exporters);
}

// --- start, stop, reload -----------------------------------------------------------------

template <class S, class... Args>
S& StationHost::add(std::function<void()> join, Args&&... args) {
    auto subsystem = std::make_unique<S>(std::forward<Args>(args)...);
    S& s = *subsystem;
    subsystems_.push_back({std::move(subsystem), std::move(join)});
    return s;
}

void StationHost::start(Entry& entry) {
    entry.subsystem->start();
    if (entry.join) entry.join();
}

StationHost::Running StationHost::start(StationUi& ui) {
    stop();
    if (qEnvironmentVariable("TXWATCH_BENCH_BARE") != QStringLiteral("1")) {
        declareSubsystems(ui);
        for (Entry& e : subsystems_) start(e);
    }
    return Running(*this);
}

void StationHost::stop() {
    // Each goes right after it stops, before those it leans on.
    while (!subsystems_.empty()) {
        subsystems_.back().subsystem->stop();
        subsystems_.pop_back();
    }
    journal_ = nullptr;
    history_ = nullptr;
    alerts_ = nullptr;
    forecast_ = nullptr;
    exporters_ = nullptr;
}

void StationHost::reloadSettings() {
    for (Entry& e : subsystems_)
        if (e.subsystem->onReload() == StationSubsystem::OnReload::ReadAgain) e.subsystem->reload();
    // Those that start over stop last first (the SNMP agent, which reads the exporters'
    // snapshots, before the exporters) and start again in their order.
    for (Entry& e : subsystems_ | std::views::reverse)
        if (e.subsystem->onReload() == StationSubsystem::OnReload::Restart) e.subsystem->stop();
    for (Entry& e : subsystems_)
        if (e.subsystem->onReload() == StationSubsystem::OnReload::Restart) start(e);
}

ExportLink* StationHost::exporters() const { return exporters_ ? exporters_->link() : nullptr; }

}  // namespace txw
