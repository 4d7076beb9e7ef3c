// txwatch: the operator station of one FM transmitter. It lives in the notification
// area; its window shows the transmitter's telemetry and takes the set-points.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "station/core/qt_messages.h"
#include "station/core/settings_store.h"
#include "station/alerts/alert_service.h"
#include "station/core/station_error.h"
#include "station/journal/journal.h"
#include "station/live/station.h"
#include "station/shell/form1.h"
#include "station/shell/install_layout.h"
#include "station/shell/options.h"
#include "station/shell/quit_on_signal.h"
#include "station/shell/single_instance.h"
#include "station/shell/station_version.h"
#include "station/shell/wire_alerts.h"
#include "station/shell/wire_autostart.h"
#include "station/shell/wire_history.h"
#include "station/shell/wire_forecast.h"
#include "station/shell/wire_journal.h"
#include "station/shell/wire_export.h"
#include "station/shell/wire_snmp.h"

int main(int argc, char* argv[]) {
    // Qt's own SQL warnings through the station's logging categories, each once.
    txw::routeQtMessages();
    const QString version =
        QString("%1.%2.%3").arg(txw::kVersionMajor).arg(txw::kVersionMinor).arg(txw::kVersionRevision);
    // --help and --version work without a display.
    if (txw::wantsHelpOrVersion(argc, argv)) {
        QCoreApplication info(argc, argv);
        return txw::answerStationOptions(txw::parseStationOptions(QCoreApplication::arguments(), version));
    }
    // Qt's shared-memory image path waits for the X server's answer on every flush of a changed
    // readout; the plain path costs less at 80 updates a second. An operator's own choice stays.
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName("txwatch");
    QApplication::setApplicationVersion(version);
    // Ties the windows to the menu entry (its icon and name on Wayland desktops).
    QApplication::setDesktopFileName(txw::kDesktopId);
    // The window often sits hidden in the notification area: closing a dialog then must
    // not end the station. Closing the main window or "&Exit" does.
    QApplication::setQuitOnLastWindowClosed(false);
    const txw::StationOptions options = txw::parseStationOptions(QApplication::arguments(), version);
    if (const int status = txw::answerStationOptions(options); status >= 0) return status;

    txw::quitOnTerminationSignals();

    txw::SettingsStore store;
    // One station per settings profile: a second one brings the first one's window up.
    txw::SingleInstance instance(store.path());
    if (!instance.acquire()) {
        std::fprintf(stderr, "txwatch: %s\n", qPrintable(instance.message()));
        return instance.outcome() == txw::SingleInstance::Outcome::RaisedOther ? 0 : 1;
    }
    try {
        txw::Station station(store);
        txw::Form1 window(station);
        QObject::connect(&instance, &txw::SingleInstance::raiseRequested, &window, &txw::Form1::showParameter);
        // TXWATCH_BENCH_BARE=1 leaves out the journal, the history, the alerts and the exporters:
        // the benchmarks measure the station with and without them.
        std::unique_ptr<txw::JournalAttachment> journal;
        std::unique_ptr<txw::HistoryAttachment> history;
        std::unique_ptr<txw::AlertService> alerts;
        std::unique_ptr<txw::ForecastLink> forecast;
        std::unique_ptr<txw::ExportLink> exporters;
        std::unique_ptr<txw::SnmpLink> snmp;
        if (qEnvironmentVariable("TXWATCH_BENCH_BARE") != QStringLiteral("1")) {
            // The tray items in their order: "E&vents", "&Trends", "A&lerts", then the others.
            journal = txw::attachJournal(station, window, store);
            history = txw::attachHistory(station, window, store);
            history->events = [&journal](const QDateTime& from, const QDateTime& to) {
                return journal->marks(from, to);
            };
            // A history file moved aside: an event of the journal (its failures are the health's).
            QObject::connect(history->history.get(), &txw::history::History::notice, &journal->journal(),
                             [&journal](const QString& kind, const QString& text) {
                                 if (kind != QStringLiteral("history.store_reset")) return;
                                 journal->journal().record(kind, QStringLiteral("warning"), QStringLiteral("history"),
                                                           text);
                             });
            alerts = txw::attachAlerts(station, window, store);
            QObject::connect(&journal->journal(), &txw::Journal::eventRecorded, alerts.get(),
                             &txw::AlertService::onEvent);
            QObject::connect(&journal->journal(), &txw::Journal::acknowledgeRequested, alerts.get(),
                             [&alerts](const QString& alarm) { alerts->onAcknowledged(alarm); });
            // The early warning: its events reach the alerts through the journal.
            forecast = txw::attachForecast(station, *journal, store);
            txw::connectForecastToTrends(*forecast, *history);
            // The exporters follow the station from its first update on (none without [Export]).
            exporters = txw::attachExport(station, window, store);
            if (exporters) {
                txw::connectJournalToExport(*journal, exporters->feed());
                txw::connectForecastToExport(*forecast, exporters->feed());
            }
            snmp = txw::attachSnmp(station, window, store, *journal, exporters.get());  // none without [Snmp]
            journal->addAlarmsItem();
        }
        txw::attachAutostart(window);
        window.startUp();
        // The station normally starts in the notification area; "--show" brings the window
        // up at once (demonstrations, desktops without a notification area).
        if (options.show) window.showParameter();
        return QApplication::exec();
    } catch (const txw::StationError& e) {
        QMessageBox::critical(nullptr, "txwatch",
                              QString("The station cannot start.\nError %1: %2")
                                  .arg(e.number())
                                  .arg(QString::fromStdString(e.description())));
        return 1;
    }
}
