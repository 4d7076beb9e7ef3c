// The station's command line: --show, --help and --version.
#pragma once

#include <QString>
#include <QStringList>

namespace txw {

struct StationOptions {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    bool show = false;  // bring the window up at once instead of starting in the tray
    QString text;       // the help text, the version line or the one-line error
};

// Reads the arguments (the program name first, as QCoreApplication::arguments() gives them,
// with Qt's own options already taken out).
StationOptions parseStationOptions(const QStringList& arguments, const QString& version);

// True when the command line asks for help or the version: main() answers those without
// opening a connection to the display.
bool wantsHelpOrVersion(int argc, char** argv);

// Handles the answer for main(): prints help, version or error and returns the exit status
// (0, 0, 2); returns -1 when the station should run.
int answerStationOptions(const StationOptions& options);

}  // namespace txw
