// txwatch: the operator station of one FM transmitter. It lives in the notification area; its
// window shows the transmitter's telemetry and takes the set-points. With --headless it runs
// without a window, as a service.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <unistd.h>

#include "station/core/qt_messages.h"
#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/xdg_paths.h"
#include "station/live/station.h"
#include "station/shell/display_open.h"
#include "station/shell/form1.h"
#include "station/shell/headless.h"
#include "station/shell/install_layout.h"
#include "station/shell/options.h"
#include "station/shell/quit_on_signal.h"
#include "station/shell/service_log.h"
#include "station/shell/single_instance.h"
#include "station/shell/station_host.h"
#include "station/shell/station_version.h"
#include "station/shell/wire_autostart.h"

namespace {

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList out;
    for (int i = 0; i < argc; ++i) out << QString::fromLocal8Bit(argv[i]);
    return out;
}

// The files of --settings and --state; the line that says what is wrong with them, if anything.
QString applyFileOptions(const txw::StationOptions& options) {
    if (!options.settingsFile.isEmpty() && !QFileInfo(options.settingsFile).isFile())
        return QStringLiteral("txwatch: --settings %1: no such file").arg(options.settingsFile);
    if (!options.stateFolder.isEmpty()) {
        if (!QDir().mkpath(options.stateFolder) || !QFileInfo(options.stateFolder).isDir())
            return QStringLiteral("txwatch: --state %1: the folder cannot be made").arg(options.stateFolder);
        txw::setStateFolder(options.stateFolder);
    }
    return {};
}

}  // namespace

int main(int argc, char* argv[]) {
    // Qt's own SQL warnings through the station's logging categories, each once.
    txw::routeQtMessages();
    const QString version =
        QString("%1.%2.%3").arg(txw::kVersionMajor).arg(txw::kVersionMinor).arg(txw::kVersionRevision);
    // The command line is read before anything looks for a display: --help, --version, a bad
    // option and --headless need none.
    const QStringList arguments = argumentsOf(argc, argv);
    const txw::StationOptions options = txw::parseStationOptions(txw::withoutWindowSystemOptions(arguments), version);
    if (const int status = txw::answerStationOptions(options); status >= 0) return status;
    if (const QString problem = applyFileOptions(options); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }

    // Qt's own event dispatcher instead of GLib's: a pass of GLib's main loop (prepare, query,
    // poll, check, dispatch, and a wake-up for every posted event) costs more than Qt's at
    // 80 frames a second, with and without a window. An operator's own choice stays.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    if (options.headless) {
        txw::installServiceLog();
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("txwatch");
        QCoreApplication::setApplicationVersion(version);
        txw::SettingsStore store(options.settingsFile.isEmpty() ? txw::SettingsStore::defaultPath()
                                                                : options.settingsFile);
        return txw::runHeadless(store);
    }

    if (const QString problem =
            txw::missingDisplayMessage(arguments, qEnvironmentVariable("QT_QPA_PLATFORM"),
                                       qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
        !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    // Qt's shared-memory image path waits for the X server's answer on every flush of a changed
    // readout; the plain path costs less at 80 updates a second. An operator's own choice stays.
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    // A display that cannot be opened ends the program with one line naming it, not an abort.
    txw::DisplayOpenGuard guard;
    QApplication app(argc, argv);
    guard.opened();
    QApplication::setApplicationName("txwatch");
    QApplication::setApplicationVersion(version);
    // Ties the windows to the menu entry (its icon and name on Wayland desktops).
    QApplication::setDesktopFileName(txw::kDesktopId);
    // The window often sits hidden in the notification area: closing a dialog then must
    // not end the station. Closing the main window or "&Exit" does.
    QApplication::setQuitOnLastWindowClosed(false);

    txw::quitOnTerminationSignals();

    txw::SettingsStore store(options.settingsFile.isEmpty() ? txw::SettingsStore::defaultPath() : options.settingsFile);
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
        // The journal, the history, the alerts and the exporters, their items in the tray.
        txw::StationHost host(station, window, store);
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
