// txwatch-passwd driven as a process, with its answers on standard input and its settings in a
// temporary config home.
#include "station/core/settings_store.h"
#include "station/shell/login_credentials.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    static QString settingsPath(const QTemporaryDir& home) { return home.filePath("config/Vesk/Vesk.conf"); }

private slots:
    void writesAVerifiableHash_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("user option") << QStringList{"--user", "Operator"} << QByteArray("S3cret pw\nS3cret pw\n")
                                     << "Operator" << "S3cret pw";
        QTest::newRow("user option with =") << QStringList{"--user=Chief"} << QByteArray("pw\npw\n") << "Chief"
                                            << "pw";
        QTest::newRow("user asked") << QStringList{} << QByteArray("Operator\n  padded pw \n  padded pw \n")
                                    << "Operator" << "  padded pw ";
        QTest::newRow("no final newline") << QStringList{"--user", "Operator"} << QByteArray("pw\npw") << "Operator"
                                          << "pw";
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
