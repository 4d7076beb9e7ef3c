/*
 * Reads the memory, processor time, descriptors and listening sockets of a process from /proc, and
 * counts file events in a folder through inotify. The descriptor links feed the socket search:
 * their inode numbers are matched against the TCP tables. The /proc readers keep no state between
 * calls, while the event counter adds to its totals each time it is polled.
 */
#include "proc_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace txwtest {
namespace {

QString procPath(pid_t pid, const QString& rest) { return QStringLiteral("/proc/%1/%2").arg(pid).arg(rest); }

QSet<QString> socketInodes(pid_t pid) {
    static const QRegularExpression socket(QStringLiteral("^socket:\\[(\\d+)\\]$"));
    QSet<QString> inodes;
    for (const QString& target : descriptorTargets(pid)) {
        const auto m = socket.match(target);
        if (m.hasMatch()) inodes.insert(m.captured(1));
    }
    return inodes;
}

// The code for LISTEN in the state column of the kernel's TCP tables, which is written in hex.
constexpr auto kListenState = "0A";

}  // namespace

std::optional<long> residentKiB(pid_t pid) {
    QFile status(procPath(pid, QStringLiteral("status")));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmRSS:")) continue;
        return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return std::nullopt;
}

std::optional<long> cpuMs(pid_t pid) {
    QFile stat(procPath(pid, QStringLiteral("stat")));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    // The command name in parentheses may hold blanks: count the fields after its end.
    const QByteArray text = stat.readAll();
    // Skipping the parenthesis and the blank makes index 0 the third field of the file, the state,
    // so fields 14 and 15, the two times, are at 11 and 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return std::nullopt;
    const long ticks = fields[11].toLong() + fields[12].toLong();  // utime, stime
    // With 100 ticks a second, 250 ticks give 2500 ms.
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

QStringList descriptorTargets(pid_t pid) {
    QStringList targets;
    const QDir fds(procPath(pid, QStringLiteral("fd")));
    for (const QString& name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char buf[4096];
        const QByteArray link = QFile::encodeName(fds.filePath(name));
        const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
        // readlink adds no terminator, so the length comes from its result. A descriptor closed
        // since the listing fails here and is left out.
        if (n > 0) targets << QString::fromLocal8Bit(buf, static_cast<qsizetype>(n));
    }
    return targets;
}

int openDescriptors(pid_t pid) {
    const QDir fds(procPath(pid, QStringLiteral("fd")));
    // Tells a process that is gone, -1, from one with no descriptors, 0.
    if (!fds.exists()) return -1;
    return static_cast<int>(fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

QStringList listeningSockets(pid_t pid) {
    const QSet<QString> mine = socketInodes(pid);
    QStringList listening;
    for (const char* table : {"net/tcp", "net/tcp6"}) {
        QFile f(procPath(pid, QLatin1String(table)));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode"
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList cols = QString::fromLatin1(lines[i]).split(' ', Qt::SkipEmptyParts);
            // The table covers the whole network namespace, so the inode in column 9 picks out
            // this process's sockets. The address is returned in the table's hex form.
            if (cols.size() > 9 && cols[3] == QLatin1String(kListenState) && mine.contains(cols[9]))
                listening << cols[1];
        }
    }
    return listening;
}

FileEventCounter::FileEventCounter(const QString& folder, const QString& fileName) : fileName_(fileName) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    const QByteArray path = QFile::encodeName(folder);
    // The folder is watched, not the file, because a watch on the file would stay with the old
    // inode after a rename replaced it.
    if (::inotify_add_watch(fd_, path.constData(), IN_MOVED_TO | IN_CREATE) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileEventCounter::~FileEventCounter() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileEventCounter::poll(int waitMs) {
    if (fd_ < 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    // Only the wait for the first event can block; the descriptor is non-blocking, so the loop
    // below drains what is queued and ends when a read fails.
    if (::poll(&pfd, 1, waitMs) <= 0) return false;
    alignas(inotify_event) char buf[64 * 1024];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            any = true;
            // Must come before the length check: an overflow event carries no name and would be
            // skipped there.
            if (ev->mask & IN_Q_OVERFLOW) overflowed_ = true;
            if (ev->len == 0) continue;
            const QString name = QFile::decodeName(ev->name);
            const bool isFile = name == fileName_;
            if (isFile && (ev->mask & (IN_MOVED_TO | IN_CREATE))) ++replacements_;
            // For a file "a.txt", creating "a.txt.x" counts one write and moving it onto "a.txt"
            // one replacement; creating "a.txt" directly counts as both.
            if ((ev->mask & IN_CREATE) && (isFile || name.startsWith(fileName_ + '.'))) ++writes_;
        }
    }
    return any;
}

}  // namespace txwtest
