#include "station/shell/options.h"

#include <QCommandLineParser>

#include <cstdio>

namespace txw {

StationOptions parseStationOptions(const QStringList& arguments, const QString& version) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "txwatch: the operator station of one FM broadcast transmitter.\n"
        "It starts in the notification area and shows the transmitter's telemetry from the\n"
        "serial line or the network link set in its \"Setup\" dialog.");
    const QCommandLineOption show("show", "Show the main window at once instead of starting in the notification area.");
    parser.addOption(show);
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
    } else {
        options.show = parser.isSet(show);
    }
    return options;
}

bool wantsHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "--help-all" || arg == "--version" || arg == "-v")
            return true;
    }
    return false;
}

int answerStationOptions(const StationOptions& options) {
    switch (options.action) {
    case StationOptions::Action::Run:
        return -1;
    case StationOptions::Action::Help:
    case StationOptions::Action::Version:
        std::fputs(qPrintable(options.text.endsWith('\n') ? options.text : options.text + '\n'), stdout);
        return 0;
    case StationOptions::Action::Error:
        std::fprintf(stderr, "%s\n", qPrintable(options.text));
        return 2;
    }
    return 2;
}

}  // namespace txw
