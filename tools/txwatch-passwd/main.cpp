// txwatch-passwd: the administrator's way to manage the station's operator accounts (name, role
// and password) that the login of "FM Set" and the guarded actions check, or with --export the
// login of the status endpoint.
#include "station/core/operator_accounts.h"
#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/export/export_settings.h"

#include "station/core/station_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The 8 characters are written out by hand here, while main checks kMinPasswordLength; change both
// together.
constexpr const char* kDescription =
    "Manages the operator accounts of txwatch: a name, a role and a password each.\n"
    "Roles: view (sees everything, changes nothing), control (also SET, Set Address and\n"
    "acknowledging alarms), admin (also Setup and the Alarms and Alerts settings).\n"
    "--user asks for the password twice (not shown while typed; read as lines when standard\n"
    "input is not a terminal) and adds the account or sets its password. A new account is\n"
    "admin when it is the first, control otherwise, unless --role says; --role with the name\n"
    "of an existing account changes only its role. Passwords have at least 8 characters and\n"
    "are stored only as a hash, in the accounts file beside the settings\n"
    "($XDG_CONFIG_HOME/Vesk/accounts, default ~/.config/Vesk/accounts, mode 0600).\n"
    "With --export it sets the login that the read-only status endpoint asks for instead\n"
    "([Export] HttpUser and HttpPasswordHash in the settings file).";

// An empty optional means the option was not given: without --user the name is asked for, while
// --user "" is refused as empty. When error is set, main prints it with usage and does nothing
// else.
struct Options {
    std::optional<std::string> user;
    std::optional<txw::OperatorRole> role;
    std::optional<std::string> remove;
    bool list = false;
    bool exportLogin = false;
    bool help = false;
    bool version = false;
    std::string usage;
    std::string error;
};

Options parseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    const QCommandLineOption user("user", "The account to add or whose password to set (asked for when not given).",
                                  "NAME");
    parser.addOption(user);
    const QCommandLineOption role("role", "The account's role: view, control or admin.", "ROLE");
    parser.addOption(role);
    const QCommandLineOption remove("remove", "Remove the account NAME.", "NAME");
    parser.addOption(remove);
    const QCommandLineOption list("list", "List the accounts: names and roles.");
    parser.addOption(list);
    const QCommandLineOption exportLogin("export", "Set the status endpoint's login instead ([Export]).");
    parser.addOption(exportLogin);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    Options options;
    // parse() only reports failure, whereas process() would print and exit by itself. That leaves
    // the message and the exit status to main.
    const bool parsed = parser.parse(arguments);
    QString usage = parser.helpText();
    const qsizetype firstLineEnd = usage.indexOf('\n');
    // Qt's own first line knows nothing of which options go together, so it is swapped for a
    // handwritten one. The option list below it stays generated, which is why helpText() is called
    // after all options are added.
    usage.replace(0, firstLineEnd < 0 ? usage.size() : firstLineEnd,
                  "Usage: txwatch-passwd [--user NAME [--role view|control|admin]] | --remove NAME | --list");
    options.usage = usage.toStdString();
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    // Decided before the parse result is looked at, so --help next to a mistyped option still
    // shows the help.
    if (options.help || options.version) return options;
    if (!parsed) {
        options.error = "unknown or incomplete argument: " + parser.errorText().toStdString();
        return options;
    }
    // No plain arguments are defined. A name typed without --user is refused here instead of being
    // dropped and then asked for.
    if (!parser.positionalArguments().isEmpty()) {
        options.error = "unknown or incomplete argument: " + parser.positionalArguments().first().toStdString();
        return options;
    }
    if (parser.isSet(user)) options.user = parser.value(user).toStdString();
    if (parser.isSet(remove)) options.remove = parser.value(remove).toStdString();
    options.list = parser.isSet(list);
    options.exportLogin = parser.isSet(exportLogin);
    if (parser.isSet(role)) {
        options.role = txw::parseRole(parser.value(role));
        if (!options.role) {
            options.error = "unknown role \"" + parser.value(role).toStdString() + "\": use view, control or admin";
            return options;
        }
    }
    // At most one of the three may be given: --list --export counts 2 and is refused. --remove
    // with --role counts only 1, so the second half of the test catches it. --export with --user
    // passes, since the name is then that of the login.
    const int modes = (options.remove ? 1 : 0) + (options.list ? 1 : 0) + (options.exportLogin ? 1 : 0);
    if (modes > 1 || ((options.remove || options.list) && (options.user || options.role))) {
        options.error = "--remove, --list and --export go alone (--list and --remove take no --user or --role)";
    } else if (options.exportLogin && options.role) {
        options.error = "--role is for operator accounts, not for --export";
    }
    return options;
}

// Switches terminal echo off for as long as it lives.
class EchoOff {
public:
    // tcgetattr fails when standard input is not a terminal. active_ is then false, and neither
    // the constructor nor the destructor changes any setting.
    EchoOff() : active_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_) return;
        termios quiet = saved_;
        // Only the ECHO bit is cleared, so line editing and Ctrl+C work as usual. The change is
        // made on a copy because saved_ is needed unchanged for the destructor.
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // TCSANOW, not TCSAFLUSH: an answer typed ahead must not be thrown away.
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    // A copy's destructor would switch echo back on while the first object is still in use.
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    // Has to stay declared before active_. Members are initialized in this order, and active_'s
    // initializer fills saved_; the other way round, the braces would wipe the settings just read.
    termios saved_{};
    bool active_;
};

// One answer; the prompt goes to the terminal only, the line ending is not part of the answer.
std::optional<std::string> ask(const char* prompt) {
    // Prompts go to standard error, so they show even when standard output is redirected and never
    // mix with its text.
    if (::isatty(STDIN_FILENO)) std::cerr << prompt << std::flush;
    std::string line;
    // An empty result means the input ended; a bare Enter gives an empty string instead.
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
    // The optional lets the guard be created only on a terminal and still live until the function
    // returns, past both questions.
    std::optional<EchoOff> quiet;
    if (::isatty(STDIN_FILENO)) quiet.emplace();
    PasswordAnswers answers;
    answers.password = ask("Password: ");
    // The Enter that ends the answer is not echoed either, so the cursor is moved to the next line
    // here.
    if (quiet) std::cerr << '\n';
    answers.again = ask("Password again: ");
    if (quiet) std::cerr << '\n';
    return answers;
}

// Status 1 is for work that failed or was refused; main passes 2 for usage errors.
int fail(const std::string& message, int status = 1) {
    std::cerr << "txwatch-passwd: " << message << '\n';
    return status;
}

int listAccounts(txw::OperatorAccounts& accounts) {
    // Name and role are separated by a tab. A third field follows only for an account that comes
    // from the settings.
    for (const txw::OperatorAccount& a : accounts.list()) {
        std::cout << a.name.toStdString() << '\t' << txw::roleName(a.role).toStdString()
                  << (a.fromSettings ? "\t(the [Login] entry of the settings)" : "") << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("txwatch-passwd");
    QCoreApplication::setApplicationVersion(
        txw::versionText());
    const Options options = parseOptions(QCoreApplication::arguments());
    if (options.help) {
        std::cout << options.usage;
        return 0;
    }
    if (options.version) {
        std::cout << "txwatch-passwd " << QCoreApplication::applicationVersion().toStdString() << '\n';
        return 0;
    }
    if (!options.error.empty()) return fail(options.error + "\n" + options.usage, 2);

    // Whatever the stores throw as a StationError from here on ends as one message and status 1.
    try {
        txw::SettingsStore store;
        txw::OperatorAccounts accounts(store);
        if (options.list) return listAccounts(accounts);
        if (options.remove) {
            const QString name = QString::fromStdString(*options.remove);
            if (!accounts.remove(name)) return fail("no account \"" + *options.remove + "\"; nothing changed");
            std::cout << "Account \"" << *options.remove << "\" removed\n";
            return 0;
        }

        // With piped input the lines are the user name, the password and the password again;
        // --user leaves out the first.
        const std::optional<std::string> user = options.user ? options.user : ask("User name: ");
        if (!user || user->empty()) return fail("no user name given; nothing changed");
        const QString name = QString::fromStdString(*user);
        if (!options.exportLogin) {
            // Checked before the password is asked for, so nobody types one for a name that cannot
            // be used. The export login is not an operator account and skips this rule.
            if (const QString problem = txw::accountNameProblem(name); !problem.isEmpty())
                return fail(problem.toStdString() + "; nothing changed");
        }
        // An existing account given a role changes only its role.
        if (!options.exportLogin && options.role && accounts.find(name)) {
            // Returns before any password question. For a name without an account, --role falls
            // through and becomes the role of the new one.
            accounts.setRole(name, *options.role);
            std::cout << "Account \"" << *user << "\" is now " << txw::roleName(*options.role).toStdString() << '\n';
            return 0;
        }
        const auto [password, again] = askPasswordTwice();
        // Nothing has been written up to this point, so each refusal can say that nothing changed.
        // A later check has to come before setExportLogin and setAccount for that to stay true.
        if (!password || password->empty()) return fail("empty password refused; nothing changed");
        if (!again || *again != *password) return fail("the two passwords do not match; nothing changed");

        // This login goes into the settings and ends here; the steps below concern operator
        // accounts only.
        if (options.exportLogin) {
            txw::setExportLogin(store, *user, *password);
            std::cout << "Status endpoint login for user \"" << *user << "\" written to " << store.path().toStdString()
                      << '\n';
            return 0;
        }
        // Counted in UTF-16 units, not bytes: seven letters "ä" take 14 bytes in UTF-8 but count
        // as 7.
        if (QString::fromStdString(*password).size() < txw::kMinPasswordLength) {
            return fail("the password is shorter than " + std::to_string(txw::kMinPasswordLength) +
                        " characters; nothing changed");
        }
        // options.role is set here only for a new account, as an existing one returned above.
        // Without it setAccount settles the role, so the message takes it from the returned
        // account.
        const txw::OperatorAccount account = accounts.setAccount(name, QString::fromStdString(*password), options.role);
        std::cout << "Account \"" << *user << "\" (" << txw::roleName(account.role).toStdString() << ") written to "
                  << accounts.path().toStdString() << '\n';
    } catch (const txw::StationError& error) {
        return fail(error.description());
    }
    return 0;
}
