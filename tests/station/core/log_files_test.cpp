// The status and message log files on disk.
#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/status_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace txw;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TxStatus readings(const char* id) {
    TxStatus status;
    status.vID = id;
    status.vFreq = "98.50";
    status.vFrameSeen = true;
    return status;
}

}  // namespace

class LogFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString plainFile() const { return dir_.filePath("plain"); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        qputenv("XDG_STATE_HOME", dir_.filePath("state").toUtf8());
        QFile plain(plainFile());
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }

    void statusLogHoldsOnlyTheLatestRecord() {
        const QString path = dir_.filePath("new/folder/Log-Vesk.txt");
        const QDateTime clock(QDate(2024, 3, 5), QTime(14, 7, 9));
        const std::string first = formatStatusLog(readings("00001"), clock);
        const std::string second = formatStatusLog(readings("00002"), clock.addSecs(1));
        QVERIFY(writeStatusLog(path, first));
        QCOMPARE(fileBytes(path), QByteArray::fromStdString(first));
        QVERIFY(writeStatusLog(path, second));
        QCOMPARE(fileBytes(path), QByteArray::fromStdString(second));
        // The atomic replace leaves no temporary files behind.
        QCOMPARE(QDir(dir_.filePath("new/folder")).entryList(QDir::Files), QStringList{"Log-Vesk.txt"});
    }

    // The replace keeps what the operator set up: a log that is a link is written through
    // the link, and the log keeps its permissions.
    void statusLogReplaceKeepsLinkAndPermissions() {
        const QString folder = dir_.filePath("kept");
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + "/target.txt";
        const QString link = folder + "/Log-Vesk.txt";
        QVERIFY(writeStatusLog(target, "old\r\n"));
        QVERIFY(QFile::link(target, link));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(writeStatusLog(link, "through the link\r\n"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(fileBytes(target), QByteArray("through the link\r\n"));
        QVERIFY(writeStatusLog(target, "direct\r\n"));
        QCOMPARE(fileBytes(link), QByteArray("direct\r\n"));
        const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        QCOMPARE(QFile::permissions(target) & ~userBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System), (QStringList{"Log-Vesk.txt", "target.txt"}));
    }

    void statusLogFailureIsReportedNotThrown_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("folder is a file") << plainFile() + "/Log-Vesk.txt";
        QTest::newRow("path is a folder") << dir_.path();
        QTest::newRow("empty path") << QString();
    }
    void statusLogFailureIsReportedNotThrown() {
        QFETCH(QString, path);
        bool written = true;
        try {
            written = writeStatusLog(path, "record\r\n");
        } catch (...) {
            QFAIL("writeStatusLog threw");
        }
        QVERIFY(!written);
    }

    void messageLogAppendsOneLinePerMessage() {
        const QString path = dir_.filePath("msg/logs.txt");
        appendMessageLog(path, "first");
        appendMessageLog(path, "second\r\n");
        appendMessageLog(path, "");
        appendMessageLog(path, std::string("n\0ul\xFF", 5));
        QCOMPARE(fileBytes(path), QByteArray("first\r\nsecond\r\n\r\n\r\nn\0ul\xFF\r\n", 26));
    }

    void messageLogFailureNamesTheFile() {
        const QString path = plainFile() + "/logs.txt";
        try {
            appendMessageLog(path, "text");
            QFAIL("the append did not fail");
        } catch (const StationError& e) {
            QCOMPARE(e.number(), kErrFileAccess);
            QVERIFY2(QString::fromStdString(e.description()).contains(path), e.what());
        }
    }

    void logPathsComeFromTheSettingsOrTheStateHome() {
        const QString ini = dir_.filePath("paths.conf");
        SettingsStore store(ini);
        const QString state = dir_.filePath("state");
        QCOMPARE(statusLogPath(store), state + "/Vesk/Log-Vesk.txt");
        QCOMPARE(messageLogPath(store), state + "/Vesk/logs.txt");
        store.write("Files", "StatusLog", "/srv/tx/status.txt");
        store.write("Files", "MessageLog", "/srv/tx/messages.txt");
        QCOMPARE(statusLogPath(store), QString("/srv/tx/status.txt"));
        QCOMPARE(messageLogPath(store), QString("/srv/tx/messages.txt"));
    }
};

QTEST_GUILESS_MAIN(LogFilesTest)
#include "log_files_test.moc"
