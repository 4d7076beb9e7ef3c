// The station's command line, its autostart entry and where it finds its control libraries:
// the entry written into a temporary config home and checked by the desktop's own validator.
#include "station/core/station_error.h"
#include "station/shell/autostart.h"
#include "station/shell/control_library_dir.h"
#include "station/shell/options.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using txw::Autostart;
using Action = txw::StationOptions::Action;

namespace {

// Makes an empty file at the path, with its parent folders first because QFile::open creates none.
// A file already there is cut to zero length. A failed QVERIFY returns from this helper only: the
// test is marked failed, but the caller runs on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// A file that cannot be opened reads as a null string, so the text checks in the callers fail
// instead of crashing.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

// Runs the command-line parsers on argument lists held in memory, and the autostart and library
// lookups on files below temporary folders. Qt Test calls each slot in turn, once per row where a
// slot of the same name ending in _data exists. Each file test makes its own QTemporaryDir, so the
// process environment is the one thing the slots share; those that set a variable unset it at
// their end.
class DesktopCitizenTest : public QObject {
    Q_OBJECT

private slots:
    // The cheaper paths the program chooses for Qt give way to any value the user set, an empty
    // one included.
    void aVariableTheUserSetIsKept() {
        const char* name = "TXWATCH_TEST_PREFERRED";
        // Clears a value inherited from the calling shell, which would otherwise count as the
        // user's choice and make the first comparison fail.
        qunsetenv(name);
        txw::preferUnlessChosen(name, "1");
        QCOMPARE(qgetenv(name), QByteArray("1"));
        for (const QByteArray& given : {QByteArray(""), QByteArray("0")}) {
            qputenv(name, given);
            txw::preferUnlessChosen(name, "1");
            // qgetenv gives an empty array for an unset variable as well as for an empty one, so
            // only this check proves that the empty value is still set.
            QVERIFY(qEnvironmentVariableIsSet(name));
            QCOMPARE(qgetenv(name), given);
        }
        qunsetenv(name);
    }

    // The action travels as an int, which QTest can store and print without a metatype for the
    // enum. The text column is a fragment to be found in the result, not the whole message.
    void stationOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("show");
        QTest::addColumn<QString>("text");
        // Every row gets the same program path in front, because the parser expects the program at
        // index 0. The folder in it is distinctive, so that stationOptions() can check that the
        // help text does not repeat it.
        const auto row = [](const char* name, QStringList args, Action action, bool show, QString text) {
            QTest::newRow(name) << (QStringList{"/some/where/txwatch"} + args) << int(action) << show << text;
        };
        row("nothing", {}, Action::Run, false, "");
        row("show", {"--show"}, Action::Run, true, "");
        row("help", {"--help"}, Action::Help, false, "Usage: txwatch [options]\n");
        row("short help", {"-h"}, Action::Help, false, "--show");
        row("version", {"--version"}, Action::Version, false, "txwatch 2.0.3");
        row("short version", {"-v"}, Action::Version, false, "txwatch 2.0.3");
        // Help and version win over a mistake elsewhere on the line, whether the mistake is an
        // unknown option or a stray word, and also when it comes first.
        row("help beats a bad option", {"--bogus", "--help"}, Action::Help, false, "Usage: txwatch");
        row("version beats a stray word", {"stray", "--version"}, Action::Version, false, "txwatch 2.0.3");
        // The show flag is expected to be false although --show was given and is valid: an Error
        // result does not carry over what was parsed before the mistake.
        row("unknown option", {"--show", "--bogus"}, Action::Error, false, "txwatch: Unknown option 'bogus'.");
        row("stray word", {"--show", "stray"}, Action::Error, false, "txwatch: unexpected argument 'stray'");
        row("headless with show", {"--headless", "--show"}, Action::Error, false, "exclude each other");
        // An option at the end of the line with no value is reported differently from one whose
        // value is there but empty, as the next two rows have it.
        row("settings without a file", {"--settings"}, Action::Error, false, "Missing value after '--settings'.");
        row("settings empty", {"--settings", ""}, Action::Error, false, "--settings: the file name is empty");
        row("state empty", {"--state="}, Action::Error, false, "--state: the folder name is empty");
    }

    void serviceOptions() {
        // Puts the program name in front, so the calls below list only the real arguments.
        const auto parse = [](QStringList args) {
            return txw::parseStationOptions(QStringList{"txwatch"} + args, "2.0.3");
        };
        const txw::StationOptions plain = parse({});
        QVERIFY(!plain.headless);
        QVERIFY(plain.settingsFile.isEmpty() && plain.stateFolder.isEmpty());
        const txw::StationOptions service =
            parse({"--headless", "--settings", "/etc/txwatch/txwatch.conf", "--state", "/var/lib/txwatch/"});
        // Headless is not an action of its own: the service still gets Run, and the separate flag
        // tells it apart from the windowed program.
        QCOMPARE(int(service.action), int(Action::Run));
        QVERIFY(service.headless);
        QCOMPARE(service.settingsFile, QString("/etc/txwatch/txwatch.conf"));
        // The slash typed at the end of the folder is gone, so a file name can be joined to it
        // with a single slash.
        QCOMPARE(service.stateFolder, QString("/var/lib/txwatch"));
        // Relative names are made absolute from where the program was started.
        const txw::StationOptions relative = parse({"--headless", "--settings=tx.conf", "--state", "st/../state"});
        QCOMPARE(relative.settingsFile, QDir::current().absoluteFilePath("tx.conf"));
        // The path is cleaned as well as made absolute: started in /tmp, "st/../state" becomes
        // /tmp/state. Neither folder has to exist for this.
        QCOMPARE(relative.stateFolder, QDir::cleanPath(QDir::current().absoluteFilePath("state")));
    }

    // Each row holds a full argument list and what must be left of it once the options meant for
    // Qt's window system are taken out.
    void windowSystemOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("none") << QStringList{"txwatch", "--show"} << QStringList{"txwatch", "--show"};
        QTest::newRow("platform and value")
            << QStringList{"txwatch", "-platform", "offscreen", "--show"} << QStringList{"txwatch", "--show"};
        // One dash or two are accepted. A value joined with "=" is part of the same argument, so
        // nothing after it may be swallowed: --headless has to survive.
        QTest::newRow("two dashes, inline value")
            << QStringList{"txwatch", "--platform=xcb", "-style=Fusion", "--headless"}
            << QStringList{"txwatch", "--headless"};
        // These two options take no value. If -sync were treated like -platform, it would take the
        // -v behind it along.
        QTest::newRow("flags") << QStringList{"txwatch", "-reverse", "-sync", "-v"} << QStringList{"txwatch", "-v"};
        QTest::newRow("ours keep their values")
            << QStringList{"txwatch", "--settings", "-platform"} << QStringList{"txwatch", "--settings"};
        // The option name must match as a whole; a longer name that begins with "platform" is left
        // for the station's own parser to judge.
        QTest::newRow("a lookalike stays")
            << QStringList{"txwatch", "--platforms"} << QStringList{"txwatch", "--platforms"};
        // A bare "--" ends the options, so whatever follows is an ordinary argument and is passed
        // on untouched, even if it looks like a Qt option.
        QTest::newRow("after the end of options")
            << QStringList{"txwatch", "--", "-platform", "x"} << QStringList{"txwatch", "--", "-platform", "x"};
        // Index 0 is the program's name and is never taken for an option.
        QTest::newRow("the program's own name") << QStringList{"-platform"} << QStringList{"-platform"};
    }
    void windowSystemOptions() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, kept);
        QCOMPARE(txw::withoutWindowSystemOptions(args), kept);
    }

    // The three strings stand for the platform variable, DISPLAY and WAYLAND_DISPLAY. They are
    // passed as arguments, so the rows do not depend on the session the test runs in.
    void missingDisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<bool>("missing");
        const QStringList none{"txwatch"};
        QTest::newRow("nothing") << none << ""
                                 << ""
                                 << "" << true;
        QTest::newRow("X") << none << ""
                           << ":0"
                           << "" << false;
        QTest::newRow("Wayland") << none << ""
                                 << ""
                                 << "wayland-0" << false;
        // A platform chosen by variable or by option is enough without any display, since
        // offscreen and vnc need none.
        QTest::newRow("platform variable") << none << "offscreen"
                                           << ""
                                           << "" << false;
        QTest::newRow("platform option") << QStringList{"txwatch", "-platform", "offscreen"} << ""
                                         << ""
                                         << "" << false;
        QTest::newRow("platform option inline") << QStringList{"txwatch", "--platform=vnc"} << ""
                                                << ""
                                                << "" << false;
        // An option that has a value but does not name a platform must not silence the message.
        QTest::newRow("another option") << QStringList{"txwatch", "-style", "Fusion"} << ""
                                        << ""
                                        << "" << true;
    }
    void missingDisplay() {
        QFETCH(QStringList, args);
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(bool, missing);
        const QString message = txw::missingDisplayMessage(args, platform, display, wayland);
        // An empty message means that the program can go on; there is no separate flag for
        // success.
        QCOMPARE(!message.isEmpty(), missing);
        if (missing) {
            QVERIFY(message.contains("DISPLAY") && message.contains("WAYLAND_DISPLAY") && !message.contains('\n'));
        }
    }

    void stationOptions() {
        QFETCH(QStringList, args);
        QFETCH(int, action);
        QFETCH(bool, show);
        QFETCH(QString, text);
        const txw::StationOptions options = txw::parseStationOptions(args, "2.0.3");
        QCOMPARE(int(options.action), action);
        QCOMPARE(options.show, show);
        QVERIFY2(options.text.contains(text), qPrintable(options.text));
        // An error has to fit on one line, while the help text may run over several.
        if (options.action == Action::Error) QVERIFY(!options.text.contains('\n'));
        if (options.action == Action::Help) QVERIFY(!options.text.contains("/some/where"));
    }

    void helpAndVersionAreSeenBeforeTheDisplayOpens() {
        const auto wants = [](std::vector<const char*> args) {
            // Adds the program name that main() would receive as argv[0].
            args.insert(args.begin(), "txwatch");
            // The pointers lead to string literals, so the cast is valid only as long as
            // wantsHelpOrVersion reads them: writing through them would be undefined behaviour.
            return txw::wantsHelpOrVersion(int(args.size()), const_cast<char**>(args.data()));
        };
        QVERIFY(wants({"--show", "--help"}));
        QVERIFY(wants({"-v"}));
        QVERIFY(wants({"-platform", "offscreen", "--version"}));
        QVERIFY(!wants({}));
        QVERIFY(!wants({"--show", "-platform", "offscreen"}));
    }

    // The expected values are the text as it stands in the entry file, where two rules apply in
    // turn: inside quotes a special character gets a backslash, and then each backslash is doubled
    // for the key file. A dollar sign thus ends up behind two backslashes, and a single backslash
    // in the path becomes two and then four.
    void execValue_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/txwatch"
                               << "/usr/bin/txwatch";
        QTest::newRow("blank") << "/home/op/my builds/txwatch"
                               << "\"/home/op/my builds/txwatch\"";
        QTest::newRow("dollar and quote") << "/opt/a$b\"c/txwatch"
                                          << "\"/opt/a\\\\$b\\\\\"c/txwatch\"";
        QTest::newRow("backtick") << "/opt/a`b/txwatch"
                                  << "\"/opt/a\\\\`b/txwatch\"";
        QTest::newRow("backslash") << "/opt/a\\b/txwatch"
                                   << "\"/opt/a\\\\\\\\b/txwatch\"";
        // A percent sign starts a field code in an Exec line, so it is doubled. It does not call
        // for quotes.
        QTest::newRow("percent") << "/opt/100%/txwatch"
                                 << "/opt/100%%/txwatch";
        // A single quote forces the double quotes around the path but gets no backslash inside
        // them.
        QTest::newRow("single quote") << "/opt/op's/txwatch"
                                      << "\"/opt/op's/txwatch\"";
    }

    void execValue() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        // The comparison with an optional also fails when the path was refused, without
        // dereferencing an empty result.
        QCOMPARE(txw::desktopExecValue(program), std::optional<QString>(exec));
    }

    void execValueRefusesControlCharacters() {
        // A newline would end the Exec line in the middle of the path, and no escaping is tried:
        // the function gives back no value. The delete character, 0x7f, is treated the same way.
        QCOMPARE(txw::desktopExecValue("/opt/a\nb/txwatch"), std::nullopt);
        QCOMPARE(txw::desktopExecValue(QString("/opt/a") + QChar(0x7f)), std::nullopt);
        const QTemporaryDir home;
        const Autostart autostart(home.path(), "/opt/a\tb/txwatch");
        const auto error = autostart.setEnabled(true);
        // setEnabled returns an optional error, so a value means failure and an empty result means
        // success.
        QVERIFY(error);
        QCOMPARE(error->number, txw::kErrAutostartPath);
        // The path is refused before anything is written, so no half-made entry stays behind.
        QVERIFY(!QFileInfo::exists(autostart.entryPath()));
    }

    void entryIsWrittenValidAndRemoved_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/bin/txwatch";
        QTest::newRow("awkward") << "/home/op/tx $build \"2\"/100%/txwatch";
    }

    void entryIsWrittenValidAndRemoved() {
        QFETCH(QString, program);
        const QTemporaryDir home;
        // The config folder does not exist yet, so the first setEnabled(true) also has to create
        // it together with the autostart folder below.
        const Autostart autostart(home.path() + "/config", program);
        QCOMPARE(autostart.entryPath(), home.path() + "/config/autostart/io.github.txwatch.Station.desktop");
        QVERIFY(!autostart.isEnabled());

        QCOMPARE(autostart.setEnabled(true).has_value(), false);
        QVERIFY(autostart.isEnabled());
        const QString text = readAll(autostart.entryPath());
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        // The line breaks on both sides pin the match to one whole line. Dereferencing the
        // optional is allowed because neither program path in the rows holds a control character.
        QVERIFY2(text.contains("\nExec=" + *txw::desktopExecValue(program) + "\n"), qPrintable(text));
        QVERIFY(text.contains("\nType=Application\n"));

        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (scripts/bootstrap installs it)");
        QProcess check;
        check.start(validator, {autostart.entryPath()});
        QVERIFY(check.waitForFinished(30000));
        QCOMPARE(check.exitCode(), 0);
        // Exit code 0 alone is not enough: anything the validator prints on standard output, such
        // as a hint, also fails the test.
        QCOMPARE(QString::fromUtf8(check.readAll()), QString());

        // Switching on twice keeps one entry; off removes it, and off again is no error.
        QCOMPARE(autostart.setEnabled(true).has_value(), false);
        QCOMPARE(QDir(home.path() + "/config/autostart").entryList(QDir::Files).size(), 1);
        QCOMPARE(autostart.setEnabled(false).has_value(), false);
        QVERIFY(!QFileInfo::exists(autostart.entryPath()));
        QVERIFY(!autostart.isEnabled());
        QCOMPARE(autostart.setEnabled(false).has_value(), false);
    }

    void hiddenOrDisabledEntriesCountAsOff_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("on");
        QTest::newRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nExec=txwatch\n") << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nHidden=true\nExec=txwatch\n") << false;
        QTest::newRow("gnome off") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << false;
        // This entry has no Exec line and still counts as on: isEnabled looks for the keys that
        // switch an entry off, not for a complete entry.
        QTest::newRow("hidden false") << QByteArray("[Desktop Entry]\nHidden=false\n") << true;
        // Hidden counts only in the [Desktop Entry] group. A search through the whole file would
        // find it under the action and wrongly report off.
        QTest::newRow("hidden in an action")
            << QByteArray("[Desktop Entry]\nExec=txwatch\n[Desktop Action x]\nHidden=true\n") << true;
    }

    void hiddenOrDisabledEntriesCountAsOff() {
        QFETCH(QByteArray, entry);
        QFETCH(bool, on);
        const QTemporaryDir home;
        const Autostart autostart(home.path(), "/usr/bin/txwatch");
        // Used here for the autostart folder, which QFile::open below would not create.
        touch(autostart.entryPath());
        QFile file(autostart.entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry);
        // Closing flushes the text to disk before isEnabled reads the file through its own handle.
        file.close();
        QCOMPARE(autostart.isEnabled(), on);
        // Switching on replaces a hidden entry with a live one.
        QCOMPARE(autostart.setEnabled(true).has_value(), false);
        QVERIFY(autostart.isEnabled());
    }

    void unwritableFolderIsANumberedError() {
        const QTemporaryDir home;
        // Creating the folder fails for every user, root included, which taking away write
        // permission would not achieve.
        touch(home.path() + "/autostart");  // a file where the folder should be
        const Autostart autostart(home.path(), "/usr/bin/txwatch");
        const auto error = autostart.setEnabled(true);
        QVERIFY(error);
        QCOMPARE(error->number, txw::kErrFileAccess);
        QVERIFY2(error->description.contains(home.path() + "/autostart"), qPrintable(error->description));
        QVERIFY(!autostart.isEnabled());
    }

    void currentUserFollowsXdgConfigHome() {
        const QTemporaryDir home;
        // Must be set before forCurrentUser, which takes the config folder from it. Otherwise the
        // test would write into the real one.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        const Autostart autostart = Autostart::forCurrentUser();
        QCOMPARE(autostart.entryPath(), home.path() + "/autostart/io.github.txwatch.Station.desktop");
        QCOMPARE(autostart.setEnabled(true).has_value(), false);
        // Not installed: the entry starts this very program.
        QVERIFY(readAll(autostart.entryPath()).contains("\nExec=" + QCoreApplication::applicationFilePath() + "\n"));
        qunsetenv("XDG_CONFIG_HOME");
    }

    void autostartProgramPrefersTheInstalledPath() {
        const QTemporaryDir root;
        const QString installed = root.path() + "/usr/bin/txwatch";
        touch(installed);
        // A link to the installed program counts as the installed program, and the result is the
        // installed path, not the link's name.
        QVERIFY(QFile::link(installed, root.path() + "/alias"));
        touch(root.path() + "/build/bin/txwatch");
        QCOMPARE(txw::autostartProgram(installed, installed), installed);
        QCOMPARE(txw::autostartProgram(root.path() + "/alias", installed), installed);
        // This copy has the same file name but is a different file, so it is kept: comparing names
        // alone would pick the installed one.
        QCOMPARE(txw::autostartProgram(root.path() + "/build/bin/txwatch", installed),
                 root.path() + "/build/bin/txwatch");
        QCOMPARE(txw::autostartProgram(root.path() + "/build/bin/txwatch", root.path() + "/missing"),
                 root.path() + "/build/bin/txwatch");
    }

    void controlLibrariesAreFoundInEitherLayout() {
        const QTemporaryDir root;
        // The build tree: bin/ and lib/ side by side.
        touch(root.path() + "/build/lib/libSegPanel.so");
        // Only lib/ was created, so the lookup works from the path of bin/ and does not need that
        // folder to exist.
        QCOMPARE(txw::controlLibraryDir(root.path() + "/build/bin"), root.path() + "/build/lib");
        // An installed tree: the private folder wins when it holds the readout library.
        const QString installedBin = root.path() + "/usr/bin";
        const QString privateDir = QDir::cleanPath(installedBin + "/" + TXWATCH_INSTALLED_LIBRARY_DIR);
        QVERIFY(privateDir.endsWith("/txwatch"));
        // Without the readout library in the private folder the answer is the lib folder beside
        // bin, although that does not exist here either.
        QCOMPARE(txw::controlLibraryDir(installedBin), QDir::cleanPath(root.path() + "/usr/lib"));
        touch(privateDir + "/libSegPanel.so");
        QCOMPARE(txw::controlLibraryDir(installedBin), privateDir);
    }
};

// Starts a QCoreApplication, so the test needs no display, and applicationFilePath has the
// application object it depends on.
QTEST_GUILESS_MAIN(DesktopCitizenTest)
#include "desktop_citizen_test.moc"
