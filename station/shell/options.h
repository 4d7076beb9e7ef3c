// The station's command line: --show, --headless, --settings, --state, --help and --version.
#pragma once

#include <QString>
#include <QStringList>

namespace txw {

struct StationOptions {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    bool show = false;      // bring the window up at once instead of starting in the tray
    bool headless = false;  // the station and its subsystems without a window or a display
    QString settingsFile;   // --settings: the settings file instead of the user's, absolute
    QString stateFolder;    // --state: the folder of the logs, journal and history, absolute
    QString text;           // the help text, the version line or the one-line error
};

// Reads the arguments (the program name first, as QCoreApplication::arguments() gives them,
// with Qt's own options already taken out).
StationOptions parseStationOptions(const QStringList& arguments, const QString& version);

// True when the command line asks for help or the version.
bool wantsHelpOrVersion(int argc, char** argv);

// The program's arguments without the options that Qt's window system takes out itself
// ("-platform offscreen", "--style=Fusion", "-reverse"): main() reads the station's own options
// before it opens the display.
QStringList withoutWindowSystemOptions(const QStringList& arguments);

// Whether the window can look for a display at all: a Qt platform chosen ($QT_QPA_PLATFORM or
// "-platform"), $DISPLAY or $WAYLAND_DISPLAY. Empty when it can, else the line that says why not.
QString missingDisplayMessage(const QStringList& arguments, const QString& qpaPlatform, const QString& display,
                              const QString& waylandDisplay);

// The settings file of the profile: --settings, else the user's.
QString settingsPath(const StationOptions& options);

// Sets the environment variable `name` to `value`, a cheaper path of Qt's, unless the user has
// set it, even to an empty text: an operator's own choice stays. Before the application object.
void preferUnlessChosen(const char* name, const char* value);

// Handles the answer for main(): prints help, version or error and returns the exit status
// (0, 0, 2); returns -1 when the station should run.
int answerStationOptions(const StationOptions& options);

}  // namespace txw
