// `cmake --install` into a temporary prefix, then the installed tree on its own: every program
// answers --help and --version, the control libraries load from the private folder through
// their RPATH, the desktop files pass the desktop's validators, and the installed station reads
// the installed simulator's first frame into its status log.
#include "station/core/private_library.h"
#include "station/shell/control_library_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kLong = 30000;  // generous: a loaded two-core machine
// Drives the checks for binaries, man pages and cross references alike. A program added here also
// needs a man page, and every other page must name it under SEE ALSO.
const QStringList kPrograms{"txwatch", "txsim", "txwatch-passwd", "txwatch-events", "txwatch-export", "txwatch-alarms"};
// The desktop entry, the metainfo file and the icons all carry this id as their base name, so they
// have to be renamed together.
const QString kDesktopId = "io.github.txwatch.Station";

// An exitCode of -1 stands for a program that did not start, ran out of time or crashed, so a
// check for 0 covers those too.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end and collects both output streams. It blocks the test meanwhile, for up
// to kLong to start and kLong again to finish.
Run run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted(kLong) || !process.waitForFinished(kLong)) {
        // Killed and then waited for, so that the QProcess is not destroyed while its child still
        // runs.
        process.kill();
        process.waitForFinished();
        return {-1, {}, program + " did not finish"};
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into -1
    // here.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The environment of a terminal without a desktop, so the programs must not need a display.
QProcessEnvironment bareEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LD_LIBRARY_PATH goes as well, since with it set a library could be found without the RPATH
    // that the installed files must rely on.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LD_LIBRARY_PATH"}) env.remove(name);
    return env;
}

// Returns an empty path when the tool is missing and leaves the outcome to the caller: the
// validators' test fails, the man page test skips.
QString tool(const char* name) {
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) qWarning("%s is missing (scripts/bootstrap installs it)", name);
    return path;
}

}  // namespace

class InstallTreeTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Set once in initTestCase, and the helpers below build on it. It lies inside root_, which
    // removes the whole tree when the test object goes.
    QString prefix_;

    QString installed(const QString& path) const { return prefix_ + "/" + path; }
    QString privateLibDir() const { return installed(TXWATCH_INSTALL_PRIVLIBDIR); }

private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // A subfolder, so that the serial link and the station's profile made later sit beside the
        // installed tree and not in it.
        prefix_ = root_.path() + "/prefix";
        const Run install = run(TXWATCH_CMAKE, {"--install", TXWATCH_BUILD_DIR, "--prefix", prefix_},
                                QProcessEnvironment::systemEnvironment());
        QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
    }

    void everyProgramAnswersHelpAndVersion() {
        // The list is used both ways: each expected program must be in it, and whatever else is
        // installed in bin has to pass the same checks below.
        const QStringList found = QDir(installed("bin")).entryList(QDir::Files | QDir::Executable);
        for (const QString& name : kPrograms) QVERIFY2(found.contains(name), qPrintable(name + " is not installed"));
        for (const QString& name : found) {
            const QString program = installed("bin/" + name);
            const Run version = run(program, {"--version"}, bareEnvironment());
            QVERIFY2(version.exitCode == 0, qPrintable(name + ": " + version.err));
            // Compared whole, so an extra line or a missing newline fails. For txsim it must be
            // "txsim ", the version and a line end.
            QCOMPARE(version.out, name + " " TXWATCH_VERSION "\n");
            const Run help = run(program, {"--help"}, bareEnvironment());
            QVERIFY2(help.exitCode == 0, qPrintable(name + ": " + help.err));
            QVERIFY2(help.out.contains("Usage:") && help.out.contains("--version"), qPrintable(name + ": " + help.out));
            // Menu names as the operator reads them: "Setup", not "&Setup".
            QVERIFY2(!QRegularExpression("\"[^\"]*&[A-Za-z][^\"]*\"").match(help.out).hasMatch(),
                     qPrintable(name + ": " + help.out));
            // Every program has its man page.
            QVERIFY2(QFileInfo::exists(installed(TXWATCH_INSTALL_MANDIR "/man1/" + name + ".1")),
                     qPrintable(name + " has no man page"));
        }
    }

    void controlLibrariesLoadFromThePrivateFolder() {
        // The lookup starts from the bin folder, as an installed program would. Both sides must be
        // in clean form because the paths are compared as text.
        QCOMPARE(txw::controlLibraryDir(installed("bin")), QDir::cleanPath(privateLibDir()));
        // Nothing lands in the shared library folder itself.
        QVERIFY(QDir(installed(TXWATCH_INSTALL_LIBDIR)).entryList({"*.so*"}, QDir::Files).isEmpty());
        // This test does not link the control host: each library finds it beside itself. The
        // libraries loaded once they are needed (delivery, MQTT, trends) find theirs as well.
        const std::pair<const char*, const char*> libraries[] = {{"SegPanel", "ctlhost_register"},
                                                                 {"lampctl", "ctlhost_register"},
                                                                 {"txdelivery", "txw_delivery_functions"},
                                                                 {"txmqtt", "txw_mosquitto_functions"},
                                                                 {"txtrends", "txw_trend_window"}};
        for (const auto& [name, entry] : libraries) {
            // The full path leaves no search for the library itself. What it depends on is still
            // found by the system loader, and that is the part under test.
            QLibrary library(privateLibDir() + "/lib" + name + ".so");
            QVERIFY2(library.load(), qPrintable(library.errorString()));
            // Only looks the entry point up by name and never calls it, so no control or service
            // is started here.
            QVERIFY2(library.resolve(entry), qPrintable(QString(name) + ": " + library.errorString()));
        }
        // The program finds them there too.
        QCOMPARE(txw::privateLibraryDir(installed("bin"), "libtxdelivery.so"), QDir::cleanPath(privateLibDir()));
    }

    void desktopFilesPassTheValidators() {
        const QString desktopValidate = tool("desktop-file-validate");
        const QString appstream = tool("appstreamcli");
        // A missing validator fails this test rather than skipping it.
        QVERIFY(!desktopValidate.isEmpty() && !appstream.isEmpty());
        const QString entry = installed(TXWATCH_INSTALL_DATADIR "/applications/" + kDesktopId + ".desktop");
        const Run desktop = run(desktopValidate, {entry}, bareEnvironment());
        // Text on standard output fails the test even when the exit code is 0, so a mere warning
        // is not let through.
        QVERIFY2(desktop.exitCode == 0 && desktop.out.isEmpty(), qPrintable(desktop.out + desktop.err));
        // The --no-net option keeps the result independent of a network connection.
        const Run meta = run(appstream,
                             {"validate", "--no-net", "--no-color",
                              installed(TXWATCH_INSTALL_DATADIR "/metainfo/" + kDesktopId + ".metainfo.xml")},
                             bareEnvironment());
        QVERIFY2(meta.exitCode == 0, qPrintable(meta.out + meta.err));
        // The entry's icon exists in every size the menus and panels ask for.
        const QString icons = installed(TXWATCH_INSTALL_DATADIR "/icons/hicolor/");
        QVERIFY(QFileInfo::exists(icons + "scalable/apps/" + kDesktopId + ".svg"));
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // Both %1 marks take the size, so 24 gives "24x24/apps/". A missing or unreadable file
            // loads as a null image of size 0 x 0, so the comparison below checks presence and
            // size at once.
            const QImage image(icons + QString("%1x%1/apps/").arg(size) + kDesktopId + ".png");
            QCOMPARE(image.size(), QSize(size, size));
        }
        QVERIFY(QFileInfo::exists(installed(TXWATCH_INSTALL_DOCDIR "/README.md")));
    }

    // The README's links and pictures are installed beside it; every man page has NAME,
    // SYNOPSIS, FILES and SEE ALSO and no "&" key marks (the check the package build runs too).
    void installedDocumentsAndManPagesAreWhole() {
        if (tool("man").isEmpty() || tool("col").isEmpty())
            QSKIP("man or col is missing (scripts/bootstrap installs them)");
        // The script comes from the source tree but is given the installed prefix to look at.
        const Run check = run(TXWATCH_SOURCE_DIR "/scripts/check-installed-docs", {prefix_}, bareEnvironment());
        QVERIFY2(check.exitCode == 0, qPrintable(check.err));
        // SEE ALSO names every other program.
        for (const QString& name : kPrograms) {
            QFile page(installed(TXWATCH_INSTALL_MANDIR "/man1/" + name + ".1"));
            QVERIFY(page.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(page.readAll());
            // Cut at the heading, so that a program mentioned only earlier in the page does not
            // count.
            const QString seeAlso = text.mid(text.indexOf("SEE ALSO"));
            // Man page source may write a hyphen as "\-", so txwatch-events is accepted both as
            // "txwatch\-events" and in its plain form.
            for (const QString& other : kPrograms)
                if (other != name)
                    QVERIFY2(seeAlso.contains(QString(other).replace("-", "\\-")) || seeAlso.contains(other),
                             qPrintable(name + "(1) does not name " + other));
        }
    }

    void installedStationReadsTheInstalledSimulator() {
#ifndef TXWATCH_WINDOW_USES_LIBRARY_DIR
        // QSKIP returns at run time only. The rest of the test is still compiled and has to keep
        // building.
        QSKIP(
            "the main window still loads its control libraries from ../lib; it runs from an installed "
            "tree once it takes the folder from controlLibraryDir()");
#endif
        // The path is handed to the simulator with --link and to the station through its settings,
        // and is how the two meet.
        const QString link = root_.path() + "/ttyTX";
        QProcess sim;
        sim.setProcessEnvironment(bareEnvironment());
        sim.start(installed("bin/txsim"), {"serial", "--link", link, "--rate", "5", "--freq", "101.30"});
        QVERIFY(sim.waitForStarted(kLong));
        // Also ends when the simulator exits, so an early failure is reported at once by the next
        // check and not after the full timeout.
        QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine() || sim.state() != QProcess::Running, kLong);
        QVERIFY2(sim.readLine().startsWith("ready "), qPrintable(sim.readAllStandardError()));

        const QString profile = root_.path() + "/profile";
        // The folder and the settings file must be in place before the station starts, as it is
        // given no arguments and learns its port from them.
        QDir().mkpath(profile + "/config/Vesk");
        QFile conf(profile + "/config/Vesk/Vesk.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The %20 stands for the space in the key "Comm Port". Its value 1 picks entry 1 under
        // [Ports], which holds the simulator's link.
        conf.write(("[Setting]\nCommON=1\nComm%20Port=1\n\n[Ports]\n1=" + link + "\n").toUtf8());
        // Closing flushes the buffered text to disk before the station reads it.
        conf.close();

        QProcess station;
        QProcessEnvironment env = bareEnvironment();
        // bareEnvironment() removed the platform setting, and the station has a window, so it
        // needs the offscreen platform to run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Both folders point into the temporary profile, so the settings and logs of the user
        // running the test are neither read nor changed.
        env.insert("XDG_CONFIG_HOME", profile + "/config");
        env.insert("XDG_STATE_HOME", profile + "/state");
        station.setProcessEnvironment(env);
        // Merged so that the single readAll() in the messages below shows errors as well as normal
        // output.
        station.setProcessChannelMode(QProcess::MergedChannels);
        station.start(installed("bin/txwatch"), {});
        QVERIFY(station.waitForStarted(kLong));
        // Opens the file afresh on each call and gives an empty string while it does not exist
        // yet, which lets the wait below simply poll it.
        const auto log = [&] {
            QFile f(profile + "/state/Vesk/Log-Vesk.txt");
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
        };
        // The frequency is the one given to the simulator with --freq, so finding it proves that a
        // frame came over the link. The second condition ends the wait early if the station dies.
        QTRY_VERIFY2_WITH_TIMEOUT(
            log().contains("Frequency   \t101.30 Mhz\r\n") || station.state() != QProcess::Running,
            qPrintable(station.readAll()), kLong);
        // Tells the two ways out of the wait apart: the line must really be there.
        QVERIFY2(log().contains("Frequency   \t101.30 Mhz\r\n"), qPrintable(station.readAll()));
        // A station that logged the line and then crashed would pass the check above but not this
        // one.
        QCOMPARE(station.state(), QProcess::Running);
        // The station stops first, while the simulator still holds the other end of the line.
        station.terminate();
        QVERIFY(station.waitForFinished(kLong));
        sim.terminate();
        QVERIFY(sim.waitForFinished(kLong));
        // Beyond stopping when asked, the simulator must exit with 0 and take its link away, so
        // the next start finds the path free.
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(link));
    }
};

// Runs without a GUI application, so the test itself needs no display. QImage reads the icons
// without one.
QTEST_GUILESS_MAIN(InstallTreeTest)
#include "install_tree_test.moc"
