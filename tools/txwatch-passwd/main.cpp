// txwatch-passwd: the administrator's way to set the login that guards "FM Set". Asks for the
// user name (or takes --user NAME) and the password twice, and stores the user name and the
// password's hash in the station's settings file of the current user.
#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/login_credentials.h"
#include "station/export/export_settings.h"

#include "station/shell/station_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr const char* kDescription =
    "Sets the user name and password of the txwatch login dialog, or with --export those that\n"
    "the read-only status endpoint asks for ([Export] HttpUser and HttpPasswordHash).\n"
    "Asks for the user name unless --user is given, then for the password twice (not shown\n"
    "while typed). When standard input is not a terminal, the answers are read as lines.\n"
    "The password is stored only as a hash, in the settings file of the current user\n"
    "($XDG_CONFIG_HOME/Vesk/Vesk.conf, default ~/.config/Vesk/Vesk.conf).";

struct Options {
    std::optional<std::string> user;
    bool exportLogin = false;
    bool help = false;
    bool version = false;
    std::string usage;
    std::string error;
};

Options parseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    const QCommandLineOption user("user", "The user name to set (asked for when not given).", "NAME");
    parser.addOption(user);
    const QCommandLineOption exportLogin("export", "Set the status endpoint's login instead ([Export]).");
    parser.addOption(exportLogin);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    Options options;
    const bool parsed = parser.parse(arguments);
    QString usage = parser.helpText();
    const qsizetype firstLineEnd = usage.indexOf('\n');
    usage.replace(0, firstLineEnd < 0 ? usage.size() : firstLineEnd, "Usage: txwatch-passwd [options]");
    options.usage = usage.toStdString();
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    if (options.help || options.version) return options;
    if (!parsed)
        options.error = "unknown or incomplete argument: " + parser.errorText().toStdString();
    else if (!parser.positionalArguments().isEmpty())
        options.error = "unknown or incomplete argument: " + parser.positionalArguments().first().toStdString();
    else if (parser.isSet(user))
        options.user = parser.value(user).toStdString();
    options.exportLogin = parser.isSet(exportLogin);
    return options;
}

// Switches terminal echo off for as long as it lives.
class EchoOff {
public:
    EchoOff() : active_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_) return;
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // TCSANOW, not TCSAFLUSH: an answer typed ahead must not be thrown away.
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_;
};

// One answer; the prompt goes to the terminal only, the line ending is not part of the answer.
std::optional<std::string> ask(const char* prompt) {
    if (::isatty(STDIN_FILENO)) std::cerr << prompt << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    return line;
}

struct PasswordAnswers {
    std::optional<std::string> password;
    std::optional<std::string> again;
};

// Echo stays off from before the first prompt until after the second answer, so nothing typed
// for either password is ever shown, not even when typed ahead.
PasswordAnswers askPasswordTwice() {
    std::optional<EchoOff> quiet;
    if (::isatty(STDIN_FILENO)) quiet.emplace();
    PasswordAnswers answers;
    answers.password = ask("Password: ");
    if (quiet) std::cerr << '\n';
    answers.again = ask("Password again: ");
    if (quiet) std::cerr << '\n';
    return answers;
}

int fail(const std::string& message) {
    std::cerr << "txwatch-passwd: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("txwatch-passwd");
    QCoreApplication::setApplicationVersion(
        QString("%1.%2.%3").arg(txw::kVersionMajor).arg(txw::kVersionMinor).arg(txw::kVersionRevision));
    const Options options = parseOptions(QCoreApplication::arguments());
    if (options.help) {
        std::cout << options.usage;
        return 0;
    }
    if (options.version) {
        std::cout << "txwatch-passwd " << QCoreApplication::applicationVersion().toStdString() << '\n';
        return 0;
    }
    if (!options.error.empty()) return fail(options.error + "\n" + options.usage);

    const std::optional<std::string> user = options.user ? options.user : ask("User name: ");
    if (!user || user->empty()) return fail("no user name given; nothing changed");
    const auto [password, again] = askPasswordTwice();
    if (!password || password->empty()) return fail("empty password refused; nothing changed");
    if (!again || *again != *password) return fail("the two passwords do not match; nothing changed");

    try {
        txw::SettingsStore store;
        if (options.exportLogin) {
            txw::setExportLogin(store, *user, *password);
            std::cout << "Status endpoint login for user \"" << *user << "\" written to " << store.path().toStdString()
                      << '\n';
            return 0;
        }
        txw::setLogin(store, *user, *password);
        std::cout << "Login for user \"" << *user << "\" written to " << store.path().toStdString() << '\n';
    } catch (const txw::StationError& error) {
        return fail(error.description());
    }
    return 0;
}
