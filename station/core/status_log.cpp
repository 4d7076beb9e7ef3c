// The status log record and the writers of the status and message logs.
#include "station/core/status_log.h"

#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/xdg_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace txw {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void addLine(std::string& record, std::string_view label, std::string_view value,
             std::string_view unit = {}) {
    record.append(label).append("\t").append(value).append(unit).append(kLineEnd);
}

bool makeParentFolder(const QString& path) {
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

// Writes all of `bytes`; a full disk shows as an error or a short write.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int openTemporary(const QByteArray& name) {
    return ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Puts the temporary file in the log's place. Swapping the two names and removing the old
// record costs a quarter of a rename over the log on ext4, which starts writing the new
// record out to the disk at every such rename (its guard for programs that never fsync).
bool replaceByTemporary(const QByteArray& temporary, const QByteArray& target) {
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        ::unlink(temporary.constData());
        return true;
    }
    // No log yet, or a file system that cannot swap names.
    return ::rename(temporary.constData(), target.constData()) == 0;
}

// A log that is a link or no plain file takes the careful way: QSaveFile writes through a
// link to its target and refuses a folder.
bool writeWithSaveFile(const QString& path, std::string_view record) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto size = static_cast<qint64>(record.size());
    // The write only fills Qt's buffer: a full disk shows at the flush, and commit() would
    // still put the short file in place of the previous record.
    if (file.write(record.data(), size) != size || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString logPath(const SettingsStore& store, const char* key, const char* fileName) {
    const QString configured = store.read(QStringLiteral("Files"), QLatin1String(key), QString());
    if (!configured.isEmpty()) return configured;
    return stateHome() + QStringLiteral("/Vesk/") + QLatin1String(fileName);
}

}  // namespace

std::string formatStatusLog(const TxStatus& status, const QDateTime& now) {
    const QByteArray stamp = now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toLatin1();
    std::string record;
    addLine(record, "Update Time", stamp.toStdString());
    addLine(record, "ID          ", status.vID);
    addLine(record, "Power       ", status.vFrameSeen ? "ON" : "OFF");
    addLine(record, "Frequency   ", status.vFreq, " Mhz");
    addLine(record, "ON-Air      ", status.vOnAir ? "Yes" : "No");
    addLine(record, "Freq Status ", status.vFreqLock ? "Lock" : "Unlock");
    addLine(record, "Forward     ", status.vForward, " W");
    addLine(record, "Reflect     ", status.vReflect, " W");
    addLine(record, "Temperature ", status.vTemp, " C.");
    addLine(record, "Voltage    ", status.vVolt, " V");
    addLine(record, "Current    ", status.vCurrent, " A");
    addLine(record, "Mod        ", status.vMod, " W");
    record.append(kLineEnd);
    return record;
}

// The record goes to a temporary file beside the log, which then takes the log's place by
// rename. The temporary name carries the process id, so two stations logging into one folder
// never write into each other's file. There is no fsync: the log is rewritten with every
// frame, and after a power cut it may hold an older record (on some file systems an empty
// file) until the next frame; forcing every frame to the disk would cost many times the
// whole status update and wear the disk 80 times a second.
bool writeStatusLog(const QString& path, std::string_view record) {
    if (path.isEmpty()) return false;
    const QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    const bool exists = ::lstat(target.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return writeWithSaveFile(path, record);
    static const QByteArray ownSuffix = '.' + QByteArray::number(::getpid()) + ".tmp";
    const QByteArray temporary = target + ownSuffix;
    int fd = openTemporary(temporary);
    if (fd < 0 && errno == ENOENT && makeParentFolder(path)) fd = openTemporary(temporary);
    if (fd < 0) return false;
    // The log keeps the permissions it was given.
    const bool written = (!exists || ::fchmod(fd, existing.st_mode & 0777) == 0) && writeAll(fd, record);
    if (::close(fd) == 0 && written && replaceByTemporary(temporary, target)) return true;
    ::unlink(temporary.constData());
    return false;
}

void appendMessageLog(const QString& path, std::string_view text) {
    QFile file(path);
    const bool opened = makeParentFolder(path) && file.open(QIODevice::WriteOnly | QIODevice::Append);
    std::string line(text);
    line.append(kLineEnd);
    const auto size = static_cast<qint64>(line.size());
    if (!opened || file.write(line.data(), size) != size || !file.flush()) {
        throw StationError(kErrFileAccess, "Path/File access error: cannot append to " +
                                               path.toStdString() + ": " +
                                               file.errorString().toStdString());
    }
}

QString statusLogPath(const SettingsStore& store) {
    return logPath(store, "StatusLog", "Log-Vesk.txt");
}

QString messageLogPath(const SettingsStore& store) {
    return logPath(store, "MessageLog", "logs.txt");
}

}  // namespace txw
