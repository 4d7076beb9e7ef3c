#include "station/shell/station_host.h"

#include "station/alerts/alert_service.h"
#include "station/journal/journal.h"
#include "station/live/station.h"
#include "station/shell/wire_alerts.h"
#include "station/shell/wire_export.h"
#include "station/shell/wire_forecast.h"
#include "station/shell/wire_history.h"
#include "station/shell/wire_journal.h"
#include "station/shell/wire_snmp.h"

namespace txw {

StationHost::StationHost(Station& station, StationUi& ui, SettingsStore& store)
    : station_(station), ui_(ui), store_(store) {
    if (qEnvironmentVariable("TXWATCH_BENCH_BARE") == QStringLiteral("1")) return;
    journal_ = attachJournal(station, ui, store);
    history_ = attachHistory(station, ui, store);
    history_->events = [this](const QDateTime& from, const QDateTime& to) { return journal_->marks(from, to); };
    // A history file moved aside: an event of the journal (its failures are the health's).
    QObject::connect(history_->history.get(), &history::History::notice, &journal_->journal(),
                     [this](const QString& kind, const QString& text) {
                         if (kind != QStringLiteral("history.store_reset")) return;
                         journal_->journal().record(kind, QStringLiteral("warning"), QStringLiteral("history"), text);
                     });
    alerts_ = attachAlerts(station, ui, store);
    QObject::connect(&journal_->journal(), &Journal::eventRecorded, alerts_.get(), &AlertService::onEvent);
    QObject::connect(&journal_->journal(), &Journal::acknowledgeRequested, alerts_.get(),
                     [this](const QString& alarm) { alerts_->onAcknowledged(alarm); });
    // The early warning: its events reach the alerts through the journal.
    forecast_ = attachForecast(station, *journal_, store);
    connectForecastToTrends(*forecast_, *history_);
    // The exporters follow the station from its first update on (none without [Export]).
    attachExporters();
    // The SNMP agent shares the exporters' snapshots, or follows the station on its own (none
    // without [Snmp]).
    snmp_ = attachSnmp(station_, store_, *journal_, exporters_.get());
    journal_->addAlarmsItem();
}

StationHost::~StationHost() = default;

void StationHost::attachExporters() {
    exporters_ = attachExport(station_, ui_, store_);
    if (!exporters_) return;
    connectJournalToExport(*journal_, exporters_->feed(), exporters_.get());
    connectForecastToExport(*forecast_, exporters_->feed(), exporters_.get());
}

void StationHost::reloadSettings() {
    if (!journal_) return;
    journal_->reloadSettings();
    // The history keeps its file; its retention is read again.
    const history::HistoryConfig config = history::historyConfig(store_);
    history_->history->setRetention(config.keepSeconds, config.keepMinutes);
    alerts_->reload();
    for (const QString& p : alerts_->problems()) qWarning("%s", qPrintable(p));
    // The old endpoint lets its port go before the new one takes it; the SNMP agent, which reads
    // the exporters' snapshots, goes and comes with them.
    snmp_.reset();
    exporters_.reset();
    attachExporters();
    snmp_ = attachSnmp(station_, store_, *journal_, exporters_.get());
}

}  // namespace txw
