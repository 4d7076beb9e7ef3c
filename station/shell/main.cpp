// txwatch: the operator station of one FM transmitter. It lives in the notification area; its
// window shows the transmitter's telemetry and takes the set-points. With --headless it runs
// without a window, as a service.
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "station/core/qt_messages.h"
#include "station/core/station_version.h"
#include "station/core/xdg_paths.h"
#include "station/shell/headless.h"
#include "station/shell/options.h"
#include "station/shell/windowed.h"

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
    // The command line is read before anything looks for a display: --help, --version, a bad
    // option and --headless need none.
    const QStringList arguments = argumentsOf(argc, argv);
    const txw::StationOptions options =
        txw::parseStationOptions(txw::withoutWindowSystemOptions(arguments), txw::versionText());
    if (const int status = txw::answerStationOptions(options); status >= 0) return status;
    if (const QString problem = applyFileOptions(options); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    // Qt's own event dispatcher instead of GLib's: a pass of GLib's main loop (prepare, query,
    // poll, check, dispatch, and a wake-up for every posted event) costs more than Qt's at
    // 80 frames a second, with and without a window. An operator's own choice stays (an empty
    // QT_NO_GLIB keeps GLib's loop), and so does GLib's loop under the GTK platform theme, whose
    // native file dialogs need it.
    if (!qEnvironmentVariable("QT_QPA_PLATFORMTHEME").startsWith("gtk")) txw::preferUnlessChosen("QT_NO_GLIB", "1");
    return options.headless ? txw::runHeadless(argc, argv, options) : txw::runWindowed(argc, argv, options, arguments);
}
