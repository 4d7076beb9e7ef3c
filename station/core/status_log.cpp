// The status log record and the writers of the status and message logs.
#include "station/core/status_log.h"

#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/write_failure.h"
#include "station/core/xdg_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

Q_LOGGING_CATEGORY(lcStatusLog, "txwatch.statuslog")

namespace txw {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void addLine(std::string& record, std::string_view label, std::string_view value, std::string_view unit = {}) {
    record.append(label).append("\t").append(value).append(unit).append(kLineEnd);
}

bool makeParentFolder(const QString& path) { return QDir().mkpath(QFileInfo(path).absolutePath()); }

// Writes all of `bytes`: 0, or the errno of the failed write (a full disk shows as ENOSPC or
// as a write that takes nothing).
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// The temporary is opened without truncating it: after a swap it holds the previous record,
// which the new one overwrites and which is then cut to length. Making a new file for every
// frame (an inode each time on ext4) was the largest single cost of a frame, and truncating to
// zero at open makes ext4 write the file out at its close. A link is never followed, and a
// pipe left under the name is not waited for.
int openTemporary(const QByteArray& name) {
    return ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
}

// The station's own user and group, read once: a file the station made carries them.
uid_t ownUser() {
    static const uid_t user = ::geteuid();
    return user;
}
gid_t ownGroup() {
    static const gid_t group = ::getegid();
    return group;
}

// The temporary kept beside the log after the last swap, removed when the path changes and
// at the station's exit.
struct KeptTemporary {
    std::mutex lock;
    QByteArray name;
    uid_t user = 0;  // the kept file's owner, group and mode: the previous record's
    gid_t group = 0;
    mode_t mode = 0;
};

KeptTemporary& keptTemporary() {
    static KeptTemporary kept;
    return kept;
}

void keepTemporary(const QByteArray& name, const struct stat& previous) {
    KeptTemporary& kept = keptTemporary();
    const std::lock_guard<std::mutex> guard(kept.lock);
    kept.user = previous.st_uid;
    kept.group = previous.st_gid;
    kept.mode = previous.st_mode & 0777;
    if (kept.name == name) return;
    if (!kept.name.isEmpty()) ::unlink(kept.name.constData());
    kept.name = name;
}

// What the file under `name` may carry other than the log, told by one look at the kept file.
// The kept file was the log until the last swap: its mode differs only when the log's mode
// was changed since, its owner or group when the log was given to someone else since. A new
// file is the station's own with the mode the umask left it. A log that is not the station's
// own is always given its owner and group again.
struct MayDiffer {
    bool owner = false;  // the owner or the group
    bool mode = false;
};

MayDiffer mayDiffer(const QByteArray& name, const struct stat& log) {
    const bool foreignLog = log.st_uid != ownUser() || log.st_gid != ownGroup();
    KeptTemporary& kept = keptTemporary();
    const std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.name != name) return {foreignLog, true};
    return {foreignLog || kept.user != log.st_uid || kept.group != log.st_gid, kept.mode != (log.st_mode & 0777)};
}

void forgetTemporary(const QByteArray& name) {
    KeptTemporary& kept = keptTemporary();
    const std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.name == name) kept.name.clear();
}

// Puts the temporary file in the log's place. Swapping the two names costs a quarter of a
// rename over the log on ext4, which starts writing the new record out to the disk at every
// such rename (its guard for programs that never fsync). After the swap the temporary's name
// holds the previous record's file, kept as the next frame's temporary, unless that file has
// other links (writing into it would change them). Returns 0 or the errno of the failed rename.
int replaceByTemporary(const QByteArray& temporary, const QByteArray& target, const struct stat* previous) {
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        if (!previous || previous->st_nlink > 1) {
            ::unlink(temporary.constData());
            forgetTemporary(temporary);
        } else {
            keepTemporary(temporary, *previous);
        }
        return 0;
    }
    // No log yet, or a file system that cannot swap names.
    if (::rename(temporary.constData(), target.constData()) != 0) return errno;
    forgetTemporary(temporary);
    return 0;
}

// Refusals of rights (not of room): the log may still be written in place.
bool isRefusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Truncates the log and writes the record into the same file, as a plain "create or
// truncate" does: the file keeps its owner, group, mode and links. A reader may see a short
// record for a moment, and a full disk leaves it short until the next frame.
int writeInPlace(const QByteArray& target, std::string_view record) {
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = writeAll(fd, record);
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

enum class Atomic { done, failed, refused };

// The temporary file beside the log takes the log's owner, group and mode before it takes the
// log's place. Refused when the folder may not be written, the owner or group cannot be given
// to the new file, or the names may not be swapped; a write that finds no room fails, and the
// previous record stays whole.
// (In a folder that gives its group to new files, a log of the station's own group would take
// the folder's: the common case is kept at its few system calls.)
Atomic replaceAtomically(const QString& path, const QByteArray& target, const struct stat* existing,
                         std::string_view record, int& error) {
    static const QByteArray ownSuffix = '.' + QByteArray::number(::getpid()) + ".tmp";
    const QByteArray temporary = target + ownSuffix;
    int fd = openTemporary(temporary);
    if (fd < 0 && errno == ENOENT && makeParentFolder(path)) fd = openTemporary(temporary);
    // A kept file that cannot be opened for writing (the log's mode gave it no write right, a
    // leftover of another kind) is replaced by a new one.
    if (fd < 0 && errno != ENOENT) {
        const int refusedOpen = errno;
        if (::unlink(temporary.constData()) == 0)
            fd = openTemporary(temporary);
        else
            errno = refusedOpen;
    }
    if (fd < 0) {
        error = errno;
        return isRefusal(error) ? Atomic::refused : Atomic::failed;
    }
    bool refused = false, written = false;
    const MayDiffer differs = existing ? mayDiffer(temporary, *existing) : MayDiffer{};
    if (differs.owner && ::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
        refused = true;  // a user may give a file only to a group of their own
        error = errno;
    } else if (differs.mode && ::fchmod(fd, existing->st_mode & 0777) != 0) {
        error = errno;
    } else {
        error = writeAll(fd, record);
        if (error == 0 && ::ftruncate(fd, static_cast<off_t>(record.size())) != 0) error = errno;
        written = error == 0;
    }
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) {
        error = replaceByTemporary(temporary, target, existing);
        if (error == 0) return Atomic::done;
        refused = isRefusal(error);
    }
    // A half-written temporary never takes the log's place; the next frame starts a new one.
    ::unlink(temporary.constData());
    forgetTemporary(temporary);
    return refused ? Atomic::refused : Atomic::failed;
}

// The status log is written 80 times a second: a failure is told once when it starts (or
// its reason or file changes), and once when the log is written again.
struct WriteWatch {
    std::atomic<bool> failing{false};
    std::mutex lock;
    QString path;
    int error = 0;
};

void noteStatusLogWrite(const QString& path, int error) {
    static WriteWatch watch;
    if (error == 0 && !watch.failing.load(std::memory_order_relaxed)) return;
    const std::lock_guard<std::mutex> guard(watch.lock);
    if (error == 0) {
        watch.failing = false;
        qCInfo(lcStatusLog).noquote() << "status log written again:" << path;
        return;
    }
    if (watch.failing && watch.path == path && watch.error == error) return;
    watch.failing = true;
    watch.path = path;
    watch.error = error;
    qCWarning(lcStatusLog).noquote() << QStringLiteral("status log not written: %1: %2")
                                            .arg(path.isEmpty() ? QStringLiteral("<no path>") : path,
                                                 describeWriteFailure(path, error));
}

QString logPath(const SettingsStore& store, const char* key, const char* fileName) {
    const QString configured = store.read(QStringLiteral("Files"), QLatin1String(key), QString());
    if (!configured.trimmed().isEmpty()) return configured;
    return stateFolder() + QStringLiteral("/") + QLatin1String(fileName);
}

}  // namespace

QDateTime statusLogTime() {
    thread_local qint64 second = std::numeric_limits<qint64>::min();
    thread_local QDateTime local;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 nowSecond = now >= 0 ? now / 1000 : (now - 999) / 1000;
    if (nowSecond != second) {
        second = nowSecond;
        local = QDateTime::fromSecsSinceEpoch(nowSecond);
    }
    return local;
}

std::string formatStatusLog(const TxStatus& status, bool frameSeen, const QDateTime& now) {
    const QByteArray stamp = now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toLatin1();
    std::string record;
    addLine(record, "Update Time", stamp.toStdString());
    addLine(record, "ID          ", status.idText);
    addLine(record, "Power       ", frameSeen ? "ON" : "OFF");
    addLine(record, "Frequency   ", status.frequencyText, " Mhz");
    addLine(record, "ON-Air      ", status.onAir ? "Yes" : "No");
    addLine(record, "Freq Status ", status.frequencyLocked ? "Lock" : "Unlock");
    addLine(record, "Forward     ", status.forwardText, " W");
    addLine(record, "Reflect     ", status.reflectedText, " W");
    addLine(record, "Temperature ", status.temperatureText, " C.");
    addLine(record, "Voltage    ", status.voltageText, " V");
    addLine(record, "Current    ", status.currentText, " A");
    addLine(record, "Mod        ", status.modulationText, " W");
    record.append(kLineEnd);
    return record;
}

// The record goes to a temporary file beside the log, which then takes the log's place by
// a swap of names, so that a reader sees the previous record or the new one. The temporary
// name carries the process id, so two stations logging into one folder never write into each
// other's file. Where the new file could not keep what the log has (the folder may not be
// written, the log belongs to another user or to a group the station is not in), the log is
// written in place instead: a log that can be written is always written. A link is followed to
// its file, which is then written by the same rules. There is no fsync: the log is rewritten
// with every frame, and after a power cut it may hold an older record (on some file systems an
// empty file) until the next frame; forcing every frame to the disk would cost many times the
// whole status update and wear the disk 80 times a second.
bool writeStatusLog(const QString& path, std::string_view record) {
    if (path.isEmpty()) {
        noteStatusLogWrite(path, ENOENT);
        return false;
    }
    QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    bool exists = ::lstat(target.constData(), &existing) == 0;
    bool danglingLink = false;
    if (exists && S_ISLNK(existing.st_mode)) {
        char* resolved = ::realpath(target.constData(), nullptr);
        if (resolved && ::stat(resolved, &existing) == 0)
            target = resolved;
        else
            danglingLink = true;
        std::free(resolved);
    }
    int error = 0;
    if (danglingLink || (exists && !S_ISREG(existing.st_mode))) {
        // A link to nowhere makes its file where it points; a device or a pipe is written as
        // it is; a folder refuses the open.
        error = writeInPlace(target, record);
    } else if (replaceAtomically(path, target, exists ? &existing : nullptr, record, error) == Atomic::refused &&
               exists) {
        error = writeInPlace(target, record);
    }
    noteStatusLogWrite(path, error);
    return error == 0;
}

void removeStatusLogTemporary() {
    KeptTemporary& kept = keptTemporary();
    const std::lock_guard<std::mutex> guard(kept.lock);
    if (!kept.name.isEmpty()) ::unlink(kept.name.constData());
    kept.name.clear();
}

void appendMessageLog(const QString& path, std::string_view text) {
    QFile file(path);
    const bool opened = makeParentFolder(path) && file.open(QIODevice::WriteOnly | QIODevice::Append);
    std::string line(text);
    line.append(kLineEnd);
    const auto size = static_cast<qint64>(line.size());
    if (!opened || file.write(line.data(), size) != size || !file.flush()) {
        throw StationError(kErrFileAccess, "Path/File access error: cannot append to " + path.toStdString() + ": " +
                                               file.errorString().toStdString());
    }
}

QString statusLogPath(const SettingsStore& store) { return logPath(store, "StatusLog", "Log-Vesk.txt"); }

QString messageLogPath(const SettingsStore& store) { return logPath(store, "MessageLog", "logs.txt"); }

QString journalPath(const SettingsStore& store) { return logPath(store, "Journal", "journal.db"); }

}  // namespace txw
