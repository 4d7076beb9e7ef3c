#include "station/shell/windowed.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/station_version.h"
#include "station/live/station.h"
#include "station/shell/display_open.h"
#include "station/shell/form1.h"
#include "station/shell/install_layout.h"
#include "station/shell/options.h"
#include "station/shell/quit_on_signal.h"
#include "station/shell/single_instance.h"
#include "station/shell/station_host.h"

namespace txw {
namespace {

// Whether a display can be looked for at all: empty when it can, else the line that says why not.
QString missingDisplay(const QStringList& arguments) {
    return missingDisplayMessage(arguments, qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                                 qEnvironmentVariable("WAYLAND_DISPLAY"));
}

// Qt's shared-memory image path waits for the X server's answer on every flush of a changed
// readout; the plain path costs less at 80 updates a second.
void preferPlainImages() { preferUnlessChosen("QT_XCB_NO_MITSHM", "1"); }

void nameTheApplication() {
    QApplication::setApplicationName("txwatch");
    QApplication::setApplicationVersion(versionText());
    // Ties the windows to the menu entry (its icon and name on Wayland desktops).
    QApplication::setDesktopFileName(kDesktopId);
    // The window often sits hidden in the notification area: closing a dialog then must
    // not end the station. Closing the main window or "&Exit" does.
    QApplication::setQuitOnLastWindowClosed(false);
}

// The station, its window and the subsystems, until the window closes; a station that cannot
// start says why in a box.
int runStation(SettingsStore& store, SingleInstance& instance, bool show) {
    try {
        StationHost host(store);
        Form1 window(host.station());
        QObject::connect(&instance, &SingleInstance::raiseRequested, &window, &Form1::showParameter);
        // The journal, the history, the alerts, the exporters and the others, their items in the
        // tray; they stop before the window goes.
        const StationHost::Running running = host.start(window);
        window.startUp();
        // The station normally starts in the notification area; "--show" brings the window
        // up at once (demonstrations, desktops without a notification area).
        if (show) window.showParameter();
        return QApplication::exec();
    } catch (const StationError& e) {
        QMessageBox::critical(nullptr, "txwatch",
                              QString("The station cannot start.\nError %1: %2")
                                  .arg(e.number())
                                  .arg(QString::fromStdString(e.description())));
        return 1;
    }
}

}  // namespace

int runWindowed(int& argc, char** argv, const StationOptions& options, const QStringList& arguments) {
    if (const QString problem = missingDisplay(arguments); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    preferPlainImages();
    // A display that cannot be opened ends the program with one line naming it, not an abort.
    DisplayOpenGuard guard;
    QApplication app(argc, argv);
    guard.opened();
    nameTheApplication();
    quitOnTerminationSignals();

    SettingsStore store(settingsPath(options));
    // One station per settings profile: a second one brings the first one's window up.
    SingleInstance instance(store.path());
    if (!instance.acquire()) {
        std::fprintf(stderr, "txwatch: %s\n", qPrintable(instance.message()));
        return instance.outcome() == SingleInstance::Outcome::RaisedOther ? 0 : 1;
    }
    return runStation(store, instance, options.show);
}

}  // namespace txw
