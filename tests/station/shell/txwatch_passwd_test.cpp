// txwatch-passwd driven as a process, with its answers on standard input and its settings in a
// temporary config home.
#include "station/core/settings_store.h"
#include "station/core/login_credentials.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

class TxwatchPasswdTest : public QObject {
    Q_OBJECT

private:
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    Run run(const QTemporaryDir& home, const QStringList& args, const QByteArray& input) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("HOME", home.path());
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("TXWATCH_BIN_DIR") + "/txwatch-passwd", args);
        if (!process.waitForStarted(30000)) return {};
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    static QString settingsPath(const QTemporaryDir& home) { return home.filePath("config/Vesk/Vesk.conf"); }

    // The tool on the slave side of a fresh pty pair, as an administrator at a terminal runs it.
    struct TerminalRun {
        pid_t pid = -1;
        int master = -1;
        QByteArray seen;  // everything the terminal showed

        // Reads what the terminal shows until `text` has appeared (or the tool has ended).
        bool waitFor(const QByteArray& text) {
            const QDeadlineTimer deadline(60000);
            while (!seen.contains(text) && !deadline.hasExpired()) {
                pollfd fd{master, POLLIN, 0};
                if (::poll(&fd, 1, 200) <= 0) continue;
                char buffer[256];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) return seen.contains(text);  // EIO: the tool has closed the terminal
                seen.append(buffer, n);
            }
            return seen.contains(text);
        }
        void type(const QByteArray& line) const {
            QVERIFY(::write(master, line.constData(), line.size()) == line.size());
        }
        int finish() {
            waitFor(QByteArray("\x01never shown"));
            int status = 0;
            ::waitpid(pid, &status, 0);
            ::close(master);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    };

    static TerminalRun startOnTerminal(const QTemporaryDir& home, const QStringList& args) {
        // Everything the child needs is prepared before the fork: it only calls execve.
        const QByteArray program = (qEnvironmentVariable("TXWATCH_BIN_DIR") + "/txwatch-passwd").toLocal8Bit();
        std::vector<QByteArray> argStore{program};
        for (const QString& arg : args) argStore.push_back(arg.toLocal8Bit());
        std::vector<QByteArray> envStore{("XDG_CONFIG_HOME=" + home.filePath("config")).toLocal8Bit(),
                                         ("HOME=" + home.path()).toLocal8Bit(), "LANG=C.UTF-8"};
        std::vector<char*> argv;
        for (QByteArray& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        TerminalRun run;
        run.pid = ::forkpty(&run.master, nullptr, nullptr, nullptr);
        if (run.pid == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return run;
    }

private slots:
    void writesAVerifiableHash_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("user option") << QStringList{"--user", "Operator"} << QByteArray("S3cret pw\nS3cret pw\n")
                                     << "Operator"
                                     << "S3cret pw";
        // Passwords long enough that a random hash cannot hold them by chance.
        QTest::newRow("user option with =")
            << QStringList{"--user=Chief"} << QByteArray("Mast-pw-77\nMast-pw-77\n") << "Chief"
            << "Mast-pw-77";
        QTest::newRow("user asked") << QStringList{} << QByteArray("Operator\n  padded pw \n  padded pw \n")
                                    << "Operator"
                                    << "  padded pw ";
        QTest::newRow("no final newline")
            << QStringList{"--user", "Operator"} << QByteArray("Mast-pw-78\nMast-pw-78") << "Operator"
            << "Mast-pw-78";
    }

    void writesAVerifiableHash() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        const Run result = run(home, args, input);
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.contains(settingsPath(home)), qPrintable(result.out));
        QVERIFY(!result.out.contains(password) && !result.err.contains(password));

        const txw::SettingsStore store(settingsPath(home));
        QCOMPARE(txw::checkLogin(store, user.toStdString(), password.toStdString()), txw::LoginCheck::Ok);
        QCOMPARE(txw::checkLogin(store, user.toStdString(), "wrong"), txw::LoginCheck::WrongCredentials);
        QFile file(settingsPath(home));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(password.toUtf8()));
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    void refusesBadAnswers_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty password") << QStringList{"--user", "Operator"} << QByteArray("\n\n") << "empty password";
        QTest::newRow("mismatch") << QStringList{"--user", "Operator"} << QByteArray("pw1\npw2\n") << "do not match";
        QTest::newRow("second missing") << QStringList{"--user", "Operator"} << QByteArray("pw1\n") << "do not match";
        QTest::newRow("case differs") << QStringList{"--user", "Operator"} << QByteArray("Pw\npw\n") << "do not match";
        QTest::newRow("no input") << QStringList{"--user", "Operator"} << QByteArray() << "empty password";
        QTest::newRow("empty user") << QStringList{} << QByteArray("\npw\npw\n") << "no user name";
        QTest::newRow("unknown option") << QStringList{"--force"} << QByteArray() << "unknown";
        QTest::newRow("user option without name") << QStringList{"--user"} << QByteArray() << "incomplete";
    }

    void refusesBadAnswers() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        const Run result = run(home, args, input);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QCOMPARE(txw::checkLogin(txw::SettingsStore(settingsPath(home)), "Operator", "pw1"),
                 txw::LoginCheck::NotConfigured);
    }

    void keepsTheOtherSettings() {
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        txw::SettingsStore(settingsPath(home)).write("Setting", "DDNS_URL", "localhost");
        QCOMPARE(run(home, {"--user", "Operator"}, "pw\npw\n").exitCode, 0);
        QCOMPARE(txw::SettingsStore(settingsPath(home)).read("Setting", "DDNS_URL", ""), QString("localhost"));
    }

    void terminalAnswersAreNotShown() {
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        TerminalRun run = startOnTerminal(home, {});
        QVERIFY(run.pid > 0);
        QVERIFY2(run.waitFor("User name: "), run.seen.constData());
        run.type("Operator\n");
        QVERIFY2(run.waitFor("Password: "), run.seen.constData());
        run.type("S3cret pw\n");
        QVERIFY2(run.waitFor("Password again: "), run.seen.constData());
        run.type("S3cret pw\n");
        QCOMPARE(run.finish(), 0);
        QVERIFY2(run.seen.contains("Operator"), run.seen.constData());  // the user name is echoed
        QVERIFY2(!run.seen.contains("S3cret"), run.seen.constData());
        QVERIFY2(run.seen.contains(settingsPath(home).toLocal8Bit()), run.seen.constData());
        QCOMPARE(txw::checkLogin(txw::SettingsStore(settingsPath(home)), "Operator", "S3cret pw"), txw::LoginCheck::Ok);
    }

    void terminalTypeAheadIsKept() {
        // Both passwords typed before the first prompt: none is lost and none is shown.
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        TerminalRun run = startOnTerminal(home, {"--user", "Operator"});
        QVERIFY(run.pid > 0);
        QVERIFY2(run.waitFor("Password: "), run.seen.constData());
        run.type("early pw\nearly pw\n");
        QCOMPARE(run.finish(), 0);
        QVERIFY2(!run.seen.contains("early"), run.seen.constData());
        QCOMPARE(txw::checkLogin(txw::SettingsStore(settingsPath(home)), "Operator", "early pw"), txw::LoginCheck::Ok);
    }

    void helpSaysHowToUseIt() {
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        const Run result = run(home, {"--help"}, {});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.contains("Usage: txwatch-passwd"));
        QVERIFY(!QFile::exists(settingsPath(home)));
    }
};

QTEST_GUILESS_MAIN(TxwatchPasswdTest)
#include "txwatch_passwd_test.moc"
