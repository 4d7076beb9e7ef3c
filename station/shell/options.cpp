/*
 * Turns the command line into one StationOptions value and carries out the answers that need no
 * running station. withoutWindowSystemOptions takes the window system's words out of the full
 * list, parseStationOptions sorts the rest into run, help, version or error, and
 * answerStationOptions prints the text or lets the start go on. missingDisplayMessage needs the
 * unfiltered list, because it looks for a platform option there. The filter and that check
 * recognise words through one shared table.
 */
#include "station/shell/options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "station/core/settings_store.h"

namespace txw {

// The checks run in order and the first that matches decides, so a line with several mistakes
// reports one. The run fields are filled only in the last branch; with another action, show,
// headless and both paths keep their defaults.
StationOptions parseStationOptions(const QStringList& arguments, const QString& version) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "txwatch: the operator station of one FM broadcast transmitter.\n"
        "It starts in the notification area and shows the transmitter's telemetry from the\n"
        "serial line or the network link set in its \"Setup\" dialog.");
    const QCommandLineOption show("show", "Show the main window at once instead of starting in the notification area.");
    parser.addOption(show);
    const QCommandLineOption headless(
        "headless", "Run the station without a window, a tray or a display, logging to standard error (a service).");
    parser.addOption(headless);
    const QCommandLineOption settings("settings", "Read the settings from FILE instead of the user's settings file.",
                                      "FILE");
    parser.addOption(settings);
    const QCommandLineOption state("state", "Keep the logs, the journal and the history in DIR.", "DIR");
    parser.addOption(state);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    StationOptions options;
    // Asking for help or the version is never an error, whatever else the line holds.
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help)) {
        options.action = StationOptions::Action::Help;
        // The usage line names the program as it was called; name it plainly instead.
        options.text = parser.helpText();
        const qsizetype firstLineEnd = options.text.indexOf('\n');
        // Only the text before the first line break is swapped, so the description and the option
        // list stay. Without a line break the whole text is replaced.
        options.text.replace(0, firstLineEnd < 0 ? options.text.size() : firstLineEnd, "Usage: txwatch [options]");
    } else if (parser.isSet(versionOption)) {
        options.action = StationOptions::Action::Version;
        options.text = "txwatch " + version;
    } else if (!parsed) {
        options.action = StationOptions::Action::Error;
        options.text = "txwatch: " + parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        options.action = StationOptions::Action::Error;
        options.text = "txwatch: unexpected argument '" + parser.positionalArguments().first() + "'";
    } else if (parser.isSet(show) && parser.isSet(headless)) {
        options.action = StationOptions::Action::Error;
        options.text = "txwatch: --show and --headless exclude each other";
    } else if (parser.isSet(settings) && parser.value(settings).isEmpty()) {
        // An empty name has to stop here: settingsPath takes an empty settingsFile to mean that
        // the option was not given and would fall back to the default file.
        options.action = StationOptions::Action::Error;
        options.text = "txwatch: --settings: the file name is empty";
    } else if (parser.isSet(state) && parser.value(state).isEmpty()) {
        options.action = StationOptions::Action::Error;
        options.text = "txwatch: --state: the folder name is empty";
    } else {
        options.show = parser.isSet(show);
        options.headless = parser.isSet(headless);
        // A relative name is resolved against the working directory of this moment: "my.ini" given
        // in /home/op becomes "/home/op/my.ini", whatever the directory is later.
        if (parser.isSet(settings)) options.settingsFile = QFileInfo(parser.value(settings)).absoluteFilePath();
        if (parser.isSet(state))
            options.stateFolder = QDir::cleanPath(QFileInfo(parser.value(state)).absoluteFilePath());
    }
    return options;
}

// Compares whole words of the raw command line without building a parser. The scan starts at 1 to
// pass over the program name.
bool wantsHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "--help-all" || arg == "--version" || arg == "-v")
            return true;
    }
    return false;
}

namespace {

// Qt's window-system options, and whether each takes a value ("-platform xcb", "-platform=xcb").
struct WindowSystemOption {
    const char* name;
    // True makes the filter drop the following word too, unless the value is joined by an equals
    // sign. A wrong entry would leave a stray value behind or swallow one of the station's own
    // options.
    bool value;
};
constexpr WindowSystemOption kWindowSystemOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"display", true},
    {"geometry", true},
    {"style", true},
    {"stylesheet", true},
    {"session", true},
    {"name", true},
    {"title", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"qmljsdebugger", true},
};

// The option a word names ("platform" for "-platform", "--platform" and "-platform=x").
const WindowSystemOption* windowSystemOption(const QString& word, bool* inlineValue) {
    // This return leaves inlineValue untouched, so callers set it beforehand.
    if (!word.startsWith(u'-') || word == u"-" || word == u"--") return nullptr;
    QString name = word.mid(word.startsWith(u"--") ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    *inlineValue = equals >= 0;
    // For "--style=Fusion" the dashes are gone, the equals sign stands at 5 and the name is cut to
    // "style".
    if (equals >= 0) name.truncate(equals);
    for (const WindowSystemOption& option : kWindowSystemOptions) {
        if (name == QLatin1StringView(option.name)) return &option;
    }
    return nullptr;
}

}  // namespace

QStringList withoutWindowSystemOptions(const QStringList& arguments) {
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        bool inlineValue = false;
        const WindowSystemOption* option = i == 0 ? nullptr : windowSystemOption(arguments[i], &inlineValue);
        if (arguments[i] == u"--") {
            // The marker is copied along with all that follows, so the parser still sees where the
            // options end.
            out += arguments.mid(i);
            break;
        }
        if (!option) {
            out << arguments[i];
        } else if (option->value && !inlineValue) {
            // "txwatch -platform xcb --show" becomes "txwatch --show". If the option is the last
            // word, the index passes the end and the loop stops.
            ++i;  // its value
        }
    }
    return out;
}

QString missingDisplayMessage(const QStringList& arguments, const QString& qpaPlatform, const QString& display,
                              const QString& waylandDisplay) {
    if (!qpaPlatform.isEmpty() || !display.isEmpty() || !waylandDisplay.isEmpty()) return {};
    for (const QString& word : arguments.mid(1)) {
        bool inlineValue = false;
        const WindowSystemOption* option = windowSystemOption(word, &inlineValue);
        // The name alone settles it; the platform's value is not checked here.
        if (option && QLatin1StringView(option->name) == QLatin1StringView("platform")) return {};
    }
    return QStringLiteral(
        "txwatch: no display: neither DISPLAY nor WAYLAND_DISPLAY is set (run it in a desktop session, or "
        "with --headless for the station without its window)");
}

QString settingsPath(const StationOptions& options) {
    return options.settingsFile.isEmpty() ? SettingsStore::defaultPath() : options.settingsFile;
}

int answerStationOptions(const StationOptions& options) {
    switch (options.action) {
    case StationOptions::Action::Run:
        // Negative, so that it cannot be mistaken for an exit status; main goes on only below 0.
        return -1;
    case StationOptions::Action::Help:
    case StationOptions::Action::Version:
        // The version line has no line break of its own; one is added only where it is missing.
        std::fputs(qPrintable(options.text.endsWith('\n') ? options.text : options.text + '\n'), stdout);
        return 0;
    case StationOptions::Action::Error:
        std::fprintf(stderr, "%s\n", qPrintable(options.text));
        return 2;
    }
    // Reached only if action holds a value outside the enumeration; it then counts as an error.
    return 2;
}

void preferUnlessChosen(const char* name, const char* value) {
    // The variable goes into the process's own environment, so child processes inherit it by
    // default.
    if (!qEnvironmentVariableIsSet(name)) qputenv(name, value);
}

}  // namespace txw
