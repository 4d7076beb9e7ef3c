// The status and message log files on disk.
#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/status_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <vector>

using namespace txw;

namespace {

// Who writes the log in the ownership cases. Run as root, the test writes as an ordinary user
// of its own making (a forked child gives up root) and hands files to other users and groups;
// run as an ordinary user, it writes as itself, and the cases that need a file of someone
// else are skipped.
struct Writer {
    uid_t user;
    gid_t group;
    gid_t otherGroup;  // a supplementary group of the writer, or group when it has none
    bool canGiveAway;  // files can be made for other users and groups
    uid_t strangerUser = 4242;
    gid_t strangerGroup = 4243;

    static Writer forThisTest() {
        if (::geteuid() == 0) return Writer{4240, 4240, 4241, true};
        std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)) + 1);
        groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
        gid_t other = ::getegid();
        for (gid_t g : groups)
            if (g != ::getegid()) other = g;
        return Writer{::geteuid(), ::getegid(), other, false};
    }

    // Runs `write` in a child process with the writer's rights; its result is the child's.
    bool run(const std::function<bool()>& write) const {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() == 0 && (::setgroups(1, &otherGroup) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))
                ::_exit(3);
            ::_exit(write() ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
        return WEXITSTATUS(status) == 0;
    }
};

struct stat statOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) st.st_ino = 0;
    return st;
}

// Gives `path` to `user`:`group` with `mode`; false when this user cannot.
bool prepare(const QString& path, uid_t user, gid_t group, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), user, group) == 0 && ::chmod(name.constData(), mode) == 0;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TxStatus readings(const char* id) {
    TxStatus status;
    status.idText = id;
    status.frequencyText = "98.50";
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
        const std::string first = formatStatusLog(readings("00001"), true, clock);
        const std::string second = formatStatusLog(readings("00002"), true, clock.addSecs(1));
        QVERIFY(writeStatusLog(path, first));
        QCOMPARE(fileBytes(path), QByteArray::fromStdString(first));
        QVERIFY(writeStatusLog(path, second));
        QCOMPARE(fileBytes(path), QByteArray::fromStdString(second));
        // The previous record's file stays as the next temporary until the station's exit.
        const QString kept = "Log-Vesk.txt." + QString::number(::getpid()) + ".tmp";
        QCOMPARE(QDir(dir_.filePath("new/folder")).entryList(QDir::Files), (QStringList{"Log-Vesk.txt", kept}));
        removeStatusLogTemporary();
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
        removeStatusLogTemporary();
        const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        QCOMPARE(QFile::permissions(target) & ~userBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System), (QStringList{"Log-Vesk.txt", "target.txt"}));
    }

    // The record's time is shared by the frames of one second and moves on with the clock:
    // never a second behind the local time, never taken from another zone.
    void statusLogTimeIsTheLocalSecond() {
        for (int round = 0; round < 2; ++round) {
            const QDateTime before = QDateTime::currentDateTime();
            const QDateTime stamp = statusLogTime();
            const QDateTime after = QDateTime::currentDateTime();
            QCOMPARE(stamp.timeSpec(), Qt::LocalTime);
            QCOMPARE(stamp.time().msec(), 0);
            QVERIFY2(stamp.toSecsSinceEpoch() >= before.toSecsSinceEpoch() &&
                         stamp.toSecsSinceEpoch() <= after.toSecsSinceEpoch(),
                     qPrintable(stamp.toString(Qt::ISODate)));
            QTest::qWait(1000 - QTime::currentTime().msec() + 20);  // into the next second
        }
    }

    // The kept file takes the log's mode again only when it differs: a mode the administrator
    // gives the log between two frames is what the next records carry, whichever file they use.
    void statusLogFollowsAModeChangedBetweenFrames() {
        const QString folder = dir_.filePath("remoded");
        QVERIFY(QDir().mkpath(folder));
        const QString log = folder + "/Log-Vesk.txt";
        const auto modeOf = [&] { return statOf(log).st_mode & 0777; };
        QVERIFY(writeStatusLog(log, "first\r\n"));
        QVERIFY(writeStatusLog(log, "second\r\n"));  // the first record's file is kept beside it
        const mode_t before = modeOf();
        for (const mode_t mode : {mode_t{0600}, mode_t{0640}, before}) {
            QVERIFY(::chmod(QFile::encodeName(log).constData(), mode) == 0);
            for (int frame = 0; frame < 3; ++frame) {
                QVERIFY(writeStatusLog(log, "record " + std::to_string(frame) + "\r\n"));
                QCOMPARE(modeOf(), mode);
            }
        }
        removeStatusLogTemporary();
    }

    // The log keeps its owner, group and mode whichever way it is written: by the swap of names
    // where the new file can be given them (its inode changes), else in place (it keeps its
    // inode). A log that can be written is written; one that cannot keeps its record.
    void statusLogReplaceKeepsWhatTheLogHas_data() {
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<int>("owner");  // 0 the writer, 1 another user
        QTest::addColumn<int>("group");  // 0 the writer's, 1 a supplementary one, 2 a stranger's
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("swapped");
        // folder writable, file, owner, group, mode, written, swapped
        QTest::newRow("no file yet") << true << false << 0 << 0 << 0 << true << true;
        QTest::newRow("no file yet, folder closed") << false << false << 0 << 0 << 0 << false << false;
        QTest::newRow("own file") << true << true << 0 << 0 << 0640 << true << true;
        QTest::newRow("own file, supplementary group") << true << true << 0 << 1 << 0640 << true << true;
        QTest::newRow("own file, stranger's group") << true << true << 0 << 2 << 0660 << true << false;
        QTest::newRow("other user's file, our group") << true << true << 1 << 0 << 0660 << true << false;
        QTest::newRow("own file, folder closed") << false << true << 0 << 0 << 0644 << true << false;
        QTest::newRow("prepared for us, folder closed") << false << true << 1 << 2 << 0666 << true << false;
        QTest::newRow("read-only for us, folder closed") << false << true << 1 << 2 << 0644 << false << false;
    }
    void statusLogReplaceKeepsWhatTheLogHas() {
        QFETCH(bool, folderWritable);
        QFETCH(bool, fileExists);
        QFETCH(int, owner);
        QFETCH(int, group);
        QFETCH(int, mode);
        QFETCH(bool, written);
        QFETCH(bool, swapped);
        const Writer writer = Writer::forThisTest();
        if ((owner != 0 || group == 2) && !writer.canGiveAway) QSKIP("a file of another user needs root to make");
        if (group == 1 && writer.otherGroup == writer.group) QSKIP("the test user has no supplementary group");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QVERIFY(QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther | QFile::ExeGroup));
        const QString folder = base.filePath("shared");
        QVERIFY(QDir().mkpath(folder));
        const QString log = folder + "/Log-Vesk.txt";
        const uid_t fileUser = owner == 0 ? writer.user : writer.strangerUser;
        const gid_t fileGroup = group == 0 ? writer.group : group == 1 ? writer.otherGroup : writer.strangerGroup;
        struct stat before {};
        if (fileExists) {
            QVERIFY(writeStatusLog(log, "previous\r\n"));
            QVERIFY(prepare(log, fileUser, fileGroup, static_cast<mode_t>(mode)));
            before = statOf(log);
        }
        QVERIFY(prepare(folder, writer.user, writer.group, folderWritable ? 0755 : 0555));

        QCOMPARE(writer.run([&] {
            const bool ok = writeStatusLog(log, "new record\r\n");
            removeStatusLogTemporary();
            return ok;
        }),
                 written);
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(fileBytes(log), written      ? QByteArray("new record\r\n")
                                 : fileExists ? QByteArray("previous\r\n")
                                              : QByteArray("<missing>"));
        const struct stat after = statOf(log);
        if (fileExists) {
            QCOMPARE(after.st_ino != before.st_ino, swapped);
            QCOMPARE(after.st_uid, fileUser);
            QCOMPARE(after.st_gid, fileGroup);
            QCOMPARE(after.st_mode & 0777, static_cast<mode_t>(mode));
        } else if (written) {
            QCOMPARE(after.st_uid, writer.user);
        }
        const QStringList expected = fileExists || written ? QStringList{"Log-Vesk.txt"} : QStringList{};
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), expected);  // no temporary left
    }

    // The previous record's file is written over as the next temporary: each record is exact
    // whatever the length of the one before, a leftover under the name (of a killed station,
    // read-only, longer) is reused or replaced, and a file with other links is never written into.
    void statusLogReusesThePreviousRecordsFile() {
        const QString folder = dir_.filePath("reuse");
        QVERIFY(QDir().mkpath(folder));
        const QString log = folder + "/Log-Vesk.txt";
        const QString temporary = log + "." + QString::number(::getpid()) + ".tmp";
        {
            QFile leftover(temporary);
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.write(QByteArray(4096, 'x'));
        }
        QVERIFY(QFile::setPermissions(temporary, QFile::ReadOwner));
        QVERIFY(writeStatusLog(log, "a longer first record\r\n"));
        QCOMPARE(fileBytes(log), QByteArray("a longer first record\r\n"));
        const ino_t first = statOf(log).st_ino;
        QVERIFY(writeStatusLog(log, "short\r\n"));
        QCOMPARE(fileBytes(log), QByteArray("short\r\n"));
        QCOMPARE(statOf(temporary).st_ino, first);  // the previous record's file, kept
        QVERIFY(writeStatusLog(log, "third record\r\n"));
        QCOMPARE(fileBytes(log), QByteArray("third record\r\n"));
        QCOMPARE(statOf(log).st_ino, first);  // written over, not made anew

        const QString other = folder + "/copy.txt";
        QVERIFY(::link(QFile::encodeName(log).constData(), QFile::encodeName(other).constData()) == 0);
        QVERIFY(writeStatusLog(log, "fourth\r\n"));
        QVERIFY(writeStatusLog(log, "fifth\r\n"));
        QCOMPARE(fileBytes(log), QByteArray("fifth\r\n"));
        QCOMPARE(fileBytes(other), QByteArray("third record\r\n"));
        removeStatusLogTemporary();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"copy.txt", "Log-Vesk.txt"}));
    }

    // The kept file carries the previous log's group: a log given back to the station's own
    // group after that keeps the group it was given.
    void statusLogKeptFileTakesTheLogsNewGroup() {
        const Writer writer = Writer::forThisTest();
        if (writer.otherGroup == writer.group) QSKIP("the test user has no supplementary group");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QVERIFY(prepare(base.path(), writer.user, writer.group, 0755));
        const QString log = base.filePath("Log-Vesk.txt");
        QVERIFY(writer.run([&] {
            if (!writeStatusLog(log, "first\r\n")) return false;
            const QByteArray name = QFile::encodeName(log);
            if (::chown(name.constData(), writer.user, writer.otherGroup) != 0) return false;
            if (!writeStatusLog(log, "second\r\n")) return false;  // keeps the other group's file
            if (::chown(name.constData(), writer.user, writer.group) != 0) return false;
            const bool ok = writeStatusLog(log, "third\r\n");
            removeStatusLogTemporary();
            return ok;
        }));
        QCOMPARE(fileBytes(log), QByteArray("third\r\n"));
        QCOMPARE(statOf(log).st_gid, writer.group);
    }

    // A write that runs out of room goes to the temporary only: the log keeps its previous
    // record whole, and the next write that has room swaps as before. (A file size limit in a
    // child stands for the full disk.)
    void statusLogOutOfRoomKeepsThePreviousRecord() {
        const QString folder = dir_.filePath("full");
        QVERIFY(QDir().mkpath(folder));
        const QString log = folder + "/Log-Vesk.txt";
        const QByteArray previous(64, 'p');
        const pid_t child = ::fork();
        if (child == 0) {
            bool ok = writeStatusLog(log, previous.toStdString()) && writeStatusLog(log, previous.toStdString());
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit { 100, 100 };
            ok = ok && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            ok = ok && !writeStatusLog(log, std::string(500, 'n'));
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QCOMPARE(fileBytes(log), previous);
        QVERIFY(writeStatusLog(log, "room again\r\n"));
        QCOMPARE(fileBytes(log), QByteArray("room again\r\n"));
        removeStatusLogTemporary();
    }

    // A link is followed: its file is written by the same rules, and the link stays a link.
    void statusLogLinkIsFollowedToItsFile_data() {
        QTest::addColumn<bool>("targetFolderWritable");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("file in a writable folder") << true << true;
        QTest::newRow("file in a closed folder") << false << true;
        QTest::newRow("link to nowhere") << true << false;
    }
    void statusLogLinkIsFollowedToItsFile() {
        QFETCH(bool, targetFolderWritable);
        QFETCH(bool, targetExists);
        const Writer writer = Writer::forThisTest();
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QVERIFY(QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther | QFile::ExeGroup));
        const QString targets = base.filePath("targets");
        const QString links = base.filePath("links");
        QVERIFY(QDir().mkpath(targets) && QDir().mkpath(links));
        const QString target = targets + "/status.txt";
        const QString link = links + "/Log-Vesk.txt";
        struct stat before {};
        if (targetExists) {
            QVERIFY(writeStatusLog(target, "previous\r\n"));
            QVERIFY(prepare(target, writer.user, writer.group, 0640));
            before = statOf(target);
        }
        QVERIFY(QFile::link(target, link));
        QVERIFY(prepare(targets, writer.user, writer.group, targetFolderWritable ? 0755 : 0555));
        QVERIFY(prepare(links, writer.user, writer.group, 0755));

        QVERIFY(writer.run([&] {
            const bool ok = writeStatusLog(link, "new record\r\n");
            removeStatusLogTemporary();
            return ok;
        }));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(fileBytes(target), QByteArray("new record\r\n"));
        if (targetExists) {
            QCOMPARE(statOf(target).st_ino != before.st_ino, targetFolderWritable);
            QCOMPARE(statOf(target).st_mode & 0777, mode_t{0640});
        }
        QCOMPARE(QDir(links).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"Log-Vesk.txt"});
        QCOMPARE(QDir(targets).entryList(QDir::Files | QDir::Hidden), QStringList{"status.txt"});
    }

    // A station that cannot write its log says so on txwatch.statuslog once when it starts
    // failing or the reason changes, and once when the log is written again: never per frame.
    void statusLogFailureIsToldOncePerChange() {
        static QStringList told;
        told.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (QByteArray(context.category) == "txwatch.statuslog")
                    told << QString(type == QtWarningMsg ? "warning: " : "info: ") + text;
            });
        const QString folderAsLog = dir_.path();
        const QString underAFile = plainFile() + "/Log-Vesk.txt";
        const QString good = dir_.filePath("told/Log-Vesk.txt");
        for (int frame = 0; frame < 3; ++frame) writeStatusLog(folderAsLog, "record\r\n");
        writeStatusLog(underAFile, "record\r\n");
        writeStatusLog(underAFile, "record\r\n");
        writeStatusLog(good, "record\r\n");
        writeStatusLog(good, "record\r\n");
        writeStatusLog(folderAsLog, "record\r\n");
        qInstallMessageHandler(previous);
        QCOMPARE(told.size(), 4);
        QVERIFY2(told[0].startsWith("warning: status log not written: " + folderAsLog + ": error 21 EISDIR ("),
                 qPrintable(told[0]));
        QVERIFY2(told[1].startsWith("warning: status log not written: " + underAFile + ": " + plainFile() +
                                    " is not a folder: error 20 ENOTDIR ("),
                 qPrintable(told[1]));
        QCOMPARE(told[2], "info: status log written again: " + good);
        QVERIFY(told[3].startsWith("warning: status log not written: " + folderAsLog));
    }

    // A state folder that may not be written (a read-only disk; without root, a folder without
    // the write right): frame after frame, one warning that names the folder that cannot be
    // created, and one line when the log is written again.
    void readOnlyStateFolderIsNamedOnceAndItsRecoveryOnce() {
        static QStringList told;
        told.clear();
        const QString state = dir_.filePath("ro-state");
        QVERIFY(QDir().mkpath(state));
        const QByteArray where = QFile::encodeName(state);
        const bool root = ::geteuid() == 0;
        if (root) {
            if (::mount("tmpfs", where.constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
                QSKIP("root, but no tmpfs can be mounted here: a read-only folder cannot be made");
        } else {
            QVERIFY(QFile::setPermissions(state, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const auto unmount = qScopeGuard([&] {
            if (root) ::umount2(where.constData(), MNT_DETACH);
            QFile::setPermissions(state, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (QByteArray(context.category) == "txwatch.statuslog")
                    told << QString(type == QtWarningMsg ? "warning: " : "info: ") + text;
            });
        const QString log = state + "/Vesk/Log-Vesk.txt";
        for (int frame = 0; frame < 40; ++frame) QVERIFY(!writeStatusLog(log, "record\r\n"));
        if (root)
            QCOMPARE(::mount("tmpfs", where.constData(), "tmpfs", MS_REMOUNT, "size=64k"), 0);
        else
            QVERIFY(
                QFile::setPermissions(state, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        for (int frame = 0; frame < 40; ++frame) QVERIFY(writeStatusLog(log, "record\r\n"));
        removeStatusLogTemporary();
        qInstallMessageHandler(previous);
        QCOMPARE(told.size(), 2);
        const QString cause = root ? "error 30 EROFS (" : "error 13 EACCES (";
        QVERIFY2(told[0].startsWith("warning: status log not written: " + log + ": the folder " + state +
                                    "/Vesk cannot be created in " + state + ": " + cause),
                 qPrintable(told[0]));
        QCOMPARE(told[1], "info: status log written again: " + log);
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

    void journalPathIsTheDefaultUnlessAFileIsNamed() {
        const QString state = dir_.filePath("state");
        SettingsStore store(dir_.filePath("journal-paths.conf"));
        QCOMPARE(journalPath(store), state + "/Vesk/journal.db");  // no key
        for (const char* blank : {"", "  "}) {
            store.write("Files", "Journal", blank);
            QCOMPARE(journalPath(store), state + "/Vesk/journal.db");
        }
        store.write("Files", "Journal", "/srv/tx/journal.db");
        QCOMPARE(journalPath(store), QString("/srv/tx/journal.db"));
    }
};

QTEST_GUILESS_MAIN(LogFilesTest)
#include "log_files_test.moc"
