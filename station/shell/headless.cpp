#include "station/shell/headless.h"

#include <QCoreApplication>
#include <functional>

#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/station_version.h"
#include "station/live/station.h"
#include "station/net/operator_messages.h"
#include "station/shell/options.h"
#include "station/shell/quit_on_signal.h"
#include "station/shell/service_log.h"
#include "station/shell/service_notify.h"
#include "station/shell/single_instance.h"
#include "station/shell/station_host.h"
#include "station/shell/station_ui.h"
#include "station/shell/wire_export.h"

namespace txw {
namespace {

// The face of a station without a window: notices, print lines and the station's message boxes
// go to the log, menu items are not offered (their dialogs need a window), the operator's
// dialogs never run.
class HeadlessUi : public StationUi, public OperatorMessages {
public:
    void messageBox(const QString& text, const QString& title) override {
        serviceLog(LogPriority::Warning, title + QStringLiteral(": ") + text);
    }
    void addItem(const QString&, QObject*, Chosen) override {}
    QAction* addMenuAction(const QString&) override { return nullptr; }
    void notify(const QString& title, const QString& text, NoticeLevel level) override {
        serviceLog(level == NoticeLevel::Critical  ? LogPriority::Critical
                   : level == NoticeLevel::Warning ? LogPriority::Warning
                                                   : LogPriority::Notice,
                   title + QStringLiteral(": ") + text);
    }
    void printLine(const QString& line) override { serviceLog(LogPriority::Warning, line); }
    void bringUp() override {}
    void watchOperator(QObject*, LoginSeen, SettingSeen, LoginLocked) override {}
    bool permit(OperatorAction) override { return false; }
    QWidget* dialogParent() override { return nullptr; }
    QObject* context() override { return QCoreApplication::instance(); }
};

void reportStationError(const char* what, const StationError& e) {
    serviceLog(
        LogPriority::Error,
        QStringLiteral("%1: error %2: %3").arg(what).arg(e.number()).arg(QString::fromStdString(e.description())));
}

}  // namespace

int runHeadless(int& argc, char** argv, const StationOptions& options) {
    installServiceLog();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("txwatch");
    QCoreApplication::setApplicationVersion(versionText());
    SettingsStore store(settingsPath(options));
    return runHeadless(store);
}

int runHeadless(SettingsStore& store) {
    // The signals are caught from the start: a stop asked for while the station starts ends it
    // cleanly as soon as its loop runs; a reload before then has nothing to read again.
    std::function<void()> reloadNow;
    quitOnTerminationSignals([&reloadNow] {
        if (reloadNow) reloadNow();
    });
    // One station per settings profile, with or without its window.
    SingleInstance instance(store.path());
    if (!instance.acquire()) {
        serviceLog(LogPriority::Error, instance.message());
        return 1;
    }
    try {
        StationHost host(store);
        Station& station = host.station();
        HeadlessUi ui;
        station.setOperator(&ui);
        struct Detach {
            Station& station;
            ~Detach() { station.setOperator(nullptr); }
        } detach{station};
        const StationHost::Running running = host.start(ui);

        const auto sayEndpoint = [&host] {
            if (host.exporters() && !host.exporters()->pageUrl().isEmpty())
                serviceLog(LogPriority::Notice,
                           QStringLiteral("status page and metrics at %1").arg(host.exporters()->pageUrl()));
        };
        reloadNow = [&] {
            sendServiceNotice("RELOADING=1");
            serviceLog(LogPriority::Notice, QStringLiteral("reading the settings again from %1").arg(store.path()));
            try {
                station.loadSettings();
            } catch (const StationError& e) {
                reportStationError("settings load", e);
            }
            try {
                host.reloadSettings();
            } catch (const std::exception& e) {
                // A subsystem that cannot read its settings again is said; the station runs on.
                serviceLog(LogPriority::Error, QStringLiteral("reload: %1").arg(QString::fromLocal8Bit(e.what())));
            }
            sayEndpoint();
            sendServiceNotice("READY=1");
        };

        // The settings load, the watchdog, the no-data readings; a failing step is said and
        // skipped, and the station runs on.
        station.startUp();
        serviceLog(LogPriority::Notice, QStringLiteral("running without a window, settings %1").arg(store.path()));
        sayEndpoint();

        ServiceWatchdog watchdog;
        sendServiceNotice("READY=1");
        const int status = QCoreApplication::exec();
        reloadNow = nullptr;
        sendServiceNotice("STOPPING=1");
        serviceLog(LogPriority::Notice, QStringLiteral("stopping"));
        return status;
    } catch (const StationError& e) {
        reportStationError("the station cannot start", e);
        return 1;
    }
}

}  // namespace txw
