// txwatch-passwd driven as a process, with its answers on standard input and its settings and
// accounts in a temporary config home.
#include "station/core/login_credentials.h"
#include "station/core/operator_accounts.h"
#include "station/core/settings_store.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Drives the tool in two ways: run() feeds it through pipes, and startOnTerminal() gives it a pty,
// where prompts and echo can be seen. Both point it at a temporary home, and roleOf() then opens
// the same settings in this process to see what the station would accept. The program is looked up
// in the folder named by TXWATCH_BIN_DIR, which has to be set.
class TxwatchPasswdTest : public QObject {
    Q_OBJECT

private:
    struct Run {
        // Stays -1 when the tool did not start or did not finish in time, so such a run matches no
        // expected exit code.
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Writes all the input at once and waits for the tool to end, so the answers must be complete
    // before the call; a dialogue that reacts to prompts needs TerminalRun instead.
    Run run(const QTemporaryDir& home, const QStringList& args, const QByteArray& input) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables are replaced so that the tool works on the temporary home and not on the
        // accounts of the person running the test.
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("HOME", home.path());
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("TXWATCH_BIN_DIR") + "/txwatch-passwd", args);
        if (!process.waitForStarted(30000)) return {};
        process.write(input);
        // The tool must see the end of its input. The rows with a missing answer depend on it:
        // with the channel open the tool would wait for another line until the time runs out.
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) return {};
        // The exit code has no meaning after a crash, so a crash is reported as -1 too.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    static QString settingsPath(const QTemporaryDir& home) { return home.filePath("config/Vesk/Vesk.conf"); }
    static QString accountsPath(const QTemporaryDir& home) { return home.filePath("config/Vesk/accounts"); }

    // The role of `user` when `password` is its password, as the station checks it.
    static std::optional<txw::OperatorRole> roleOf(const QTemporaryDir& home, const QString& user,
                                                   const QString& password) {
        // A new store for each check, opened after the tool has ended, reads what the tool left in
        // the files.
        txw::SettingsStore store(settingsPath(home));
        return txw::OperatorAccounts(store).check(user, password);
    }

    // The tool on the slave side of a fresh pty pair, as an administrator at a terminal runs it.
    struct TerminalRun {
        pid_t pid = -1;
        int master = -1;
        QByteArray seen;  // everything the terminal showed

        // Reads what the terminal shows until `text` has appeared (or the tool has ended).
        bool waitFor(const QByteArray& text) {
            const QDeadlineTimer deadline(60000);
            // Nothing is removed from seen, so a text split over two reads is still found. A text
            // that has already appeared returns at once, so a repeated prompt cannot be waited for
            // a second time.
            while (!seen.contains(text) && !deadline.hasExpired()) {
                pollfd fd{master, POLLIN, 0};
                // Polling in steps of 200 ms lets the loop look at the deadline while the tool is
                // silent. A timeout and an interrupted call both just go round again.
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
            // This text does not come, so the wait reads on until the tool closes the terminal or
            // the deadline passes. It collects the last output for the checks and keeps the tool
            // from blocking on a full terminal before it is waited for.
            waitFor(QByteArray("\x01never shown"));
            int status = 0;
            ::waitpid(pid, &status, 0);
            ::close(master);
            // A tool ended by a signal has no exit code and gives -1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    };

    static TerminalRun startOnTerminal(const QTemporaryDir& home, const QStringList& args) {
        // Everything the child needs is prepared before the fork: it only calls execve.
        const QByteArray program = (qEnvironmentVariable("TXWATCH_BIN_DIR") + "/txwatch-passwd").toLocal8Bit();
        // argStore and envStore own the bytes that argv and envp point into, so they have to stay
        // alive and unchanged until the child has called execve.
        std::vector<QByteArray> argStore{program};
        for (const QString& arg : args) argStore.push_back(arg.toLocal8Bit());
        // This is the child's whole environment; nothing is inherited from the test. The fixed
        // LANG keeps the user's locale from changing the prompts the tests wait for.
        std::vector<QByteArray> envStore{("XDG_CONFIG_HOME=" + home.filePath("config")).toLocal8Bit(),
                                         ("HOME=" + home.path()).toLocal8Bit(), "LANG=C.UTF-8"};
        std::vector<char*> argv;
        for (QByteArray& a : argStore) argv.push_back(a.data());
        // execve finds the end of each list by its null pointer.
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        TerminalRun run;
        // The slave side becomes the child's controlling terminal and its standard input, output
        // and error. The parent gets the child's process id, or -1 on failure, which is why
        // callers check that pid is above zero.
        run.pid = ::forkpty(&run.master, nullptr, nullptr, nullptr);
        // execve returns only when it fails. The child then leaves with 127 through _exit, which
        // skips the exit handlers and buffers it shares with the test process.
        if (run.pid == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return run;
    }

private slots:
    // With the name on the command line the input holds only the password and its repetition;
    // without it the first line is the user name.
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
        // The spaces around the password belong to it: two in front and one behind must survive
        // from the input to the check.
        QTest::newRow("user asked") << QStringList{} << QByteArray("Operator\n  padded pw \n  padded pw \n")
                                    << "Operator"
                                    << "  padded pw ";
        // The end of input closes the last line as a newline would.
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
        QVERIFY2(result.out.contains(accountsPath(home)), qPrintable(result.out));
        // Neither output stream may repeat the password, not even in a success message.
        QVERIFY(!result.out.contains(password) && !result.err.contains(password));

        QCOMPARE(roleOf(home, user, password), std::optional(txw::OperatorRole::Admin));  // the first account
        QVERIFY(!roleOf(home, user, "wrong password"));
        QFile file(accountsPath(home));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(password.toUtf8()));
        // Masks out the group and other bits and expects none of them, so only the owner can read
        // or write the accounts.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    // Status 1 is for answers or requests the tool turns down, status 2 for a command line it
    // cannot use. The rows with status 2 give no input, so the tool has to refuse before it asks
    // anything.
    void refusesBadAnswers_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty password") << QStringList{"--user", "Operator"} << QByteArray("\n\n") << 1
                                        << "empty password";
        // Seven characters, one below the limit of eight. Both lines are equal, so the length is
        // the only reason to refuse.
        QTest::newRow("seven characters") << QStringList{"--user", "Operator"} << QByteArray("1234567\n1234567\n") << 1
                                          << "shorter than 8 characters";
        QTest::newRow("mismatch") << QStringList{"--user", "Operator"} << QByteArray("password1\npassword2\n") << 1
                                  << "do not match";
        QTest::newRow("second missing") << QStringList{"--user", "Operator"} << QByteArray("password1\n") << 1
                                        << "do not match";
        QTest::newRow("case differs") << QStringList{"--user", "Operator"} << QByteArray("Password1\npassword1\n") << 1
                                      << "do not match";
        // An input that ends at once counts as an empty password.
        QTest::newRow("no input") << QStringList{"--user", "Operator"} << QByteArray() << 1 << "empty password";
        // The two passwords would be accepted, so the refusal can only come from the empty first
        // line.
        QTest::newRow("empty user") << QStringList{} << QByteArray("\npassword1\npassword1\n") << 1 << "no user name";
        QTest::newRow("name with a space")
            << QStringList{"--user", "Op erator"} << QByteArray("password1\npassword1\n") << 1 << "not allowed";
        QTest::newRow("remove unknown") << QStringList{"--remove", "Operator"} << QByteArray() << 1 << "no account";
        QTest::newRow("unknown option") << QStringList{"--force"} << QByteArray() << 2 << "unknown";
        QTest::newRow("user option without name") << QStringList{"--user"} << QByteArray() << 2 << "incomplete";
        QTest::newRow("unknown role") << QStringList{"--user", "Operator", "--role", "root"} << QByteArray() << 2
                                      << "unknown role";
        QTest::newRow("list with a user")
            << QStringList{"--list", "--user", "Operator"} << QByteArray() << 2 << "go alone";
    }

    void refusesBadAnswers() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        const Run result = run(home, args, input);
        QCOMPARE(result.exitCode, status);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        // A refused run must not leave an accounts file behind, not even an empty one.
        QVERIFY(!QFile::exists(accountsPath(home)));
    }

    // Add, change the role, list, remove: what the station then accepts.
    void managesAccounts() {
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        using R = txw::OperatorRole;
        // The first account becomes an admin without asking for it. Later ones get the control
        // role unless --role names another, as for guest.
        QCOMPARE(run(home, {"--user", "chief"}, "chief pw 1\nchief pw 1\n").exitCode, 0);
        QCOMPARE(run(home, {"--user", "op3"}, "op3 password\nop3 password\n").exitCode, 0);
        QCOMPARE(run(home, {"--user", "guest", "--role", "view"}, "guest password\nguest password\n").exitCode, 0);
        QCOMPARE(roleOf(home, "chief", "chief pw 1"), std::optional(R::Admin));
        QCOMPARE(roleOf(home, "op3", "op3 password"), std::optional(R::Control));
        QCOMPARE(roleOf(home, "guest", "guest password"), std::optional(R::View));

        // A role for an existing account changes only the role: no password is asked.
        const Run promoted = run(home, {"--user", "guest", "--role", "control"}, {});
        QCOMPARE(promoted.exitCode, 0);
        // The old password still works after the role change, so the stored hash was kept.
        QCOMPARE(roleOf(home, "guest", "guest password"), std::optional(R::Control));
        // A new password keeps the role.
        QCOMPARE(run(home, {"--user", "op3"}, "new op3 password\nnew op3 password\n").exitCode, 0);
        QCOMPARE(roleOf(home, "op3", "new op3 password"), std::optional(R::Control));
        // The replaced password must stop working, not stay valid beside the new one.
        QVERIFY(!roleOf(home, "op3", "op3 password"));

        const Run listed = run(home, {"--list"}, {});
        QCOMPARE(listed.exitCode, 0);
        // The list is in order of name, not of creation: guest was added after op3 but comes
        // before it.
        QCOMPARE(listed.out, QStringLiteral("chief\tadmin\nguest\tcontrol\nop3\tcontrol\n"));
        // An encoded Argon2 hash carries this name at its start, so finding it would mean that the
        // list shows hashes.
        QVERIFY(!listed.out.contains("argon2"));

        QCOMPARE(run(home, {"--remove", "guest"}, {}).exitCode, 0);
        QVERIFY(!roleOf(home, "guest", "guest password"));
        QCOMPARE(run(home, {"--list"}, {}).out, QStringLiteral("chief\tadmin\nop3\tcontrol\n"));
        QFile file(accountsPath(home));
        // Checked again after several changes, since each rewrite of the file has to keep it
        // closed to others.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    // The login set in the settings before accounts existed is listed as an admin account.
    void theSettingsLoginIsListed() {
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        txw::SettingsStore store(settingsPath(home));
        // The store is still open while the tool runs, so the login has to be in the file when
        // setLogin() returns.
        txw::setLogin(store, "Operator", "old login pw");
        const Run listed = run(home, {"--list"}, {});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.startsWith("Operator\tadmin"), qPrintable(listed.out));
        QCOMPARE(run(home, {"--remove", "Operator"}, {}).exitCode, 0);
        // Removing the account must take away the login in the settings as well; otherwise it
        // would be listed again here.
        QCOMPARE(run(home, {"--list"}, {}).out, QString());
    }

    void keepsTheOtherSettings() {
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        txw::SettingsStore(settingsPath(home)).write("Setting", "DDNS_URL", "localhost");
        // "password" has exactly eight characters, the shortest length that is accepted.
        QCOMPARE(run(home, {"--user", "Operator"}, "password\npassword\n").exitCode, 0);
        QCOMPARE(txw::SettingsStore(settingsPath(home)).read("Setting", "DDNS_URL", ""), QString("localhost"));
    }

    void terminalAnswersAreNotShown() {
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        TerminalRun run = startOnTerminal(home, {});
        QVERIFY(run.pid > 0);
        QVERIFY2(run.waitFor("User name: "), run.seen.constData());
        run.type("Operator\n");
        // Each answer is typed only after its prompt has appeared. By then the tool must have
        // turned the echo off, or the password would show up in seen.
        QVERIFY2(run.waitFor("Password: "), run.seen.constData());
        run.type("S3cret pw\n");
        QVERIFY2(run.waitFor("Password again: "), run.seen.constData());
        run.type("S3cret pw\n");
        QCOMPARE(run.finish(), 0);
        QVERIFY2(run.seen.contains("Operator"), run.seen.constData());  // the user name is echoed
        QVERIFY2(!run.seen.contains("S3cret"), run.seen.constData());
        QVERIFY2(run.seen.contains(accountsPath(home).toLocal8Bit()), run.seen.constData());
        QVERIFY(roleOf(home, "Operator", "S3cret pw"));
    }

    void terminalTypeAheadIsKept() {
        // Both passwords typed before the first prompt: none is lost and none is shown.
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        TerminalRun run = startOnTerminal(home, {"--user", "Operator"});
        QVERIFY(run.pid > 0);
        QVERIFY2(run.waitFor("Password: "), run.seen.constData());
        // Both lines go out in one write after the first prompt, so the second is already waiting
        // when the tool moves on to "Password again". Changing the terminal's echo between the two
        // questions must not throw it away.
        run.type("early pw\nearly pw\n");
        QCOMPARE(run.finish(), 0);
        QVERIFY2(!run.seen.contains("early"), run.seen.constData());
        QVERIFY(roleOf(home, "Operator", "early pw"));
    }

    void helpSaysHowToUseIt() {
        const QTemporaryDir home;
        QVERIFY(home.isValid());
        const Run result = run(home, {"--help"}, {});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.contains("Usage: txwatch-passwd"));
        // Asking for help must not create any file in the profile.
        QVERIFY(!QFile::exists(settingsPath(home)));
        QVERIFY(!QFile::exists(accountsPath(home)));
    }
};

// No window is involved, so the tests run without a display.
QTEST_GUILESS_MAIN(TxwatchPasswdTest)
#include "txwatch_passwd_test.moc"
