// /proc readers for the load probe.
#include "bench/proc_sample.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace txbench {
namespace {

// Reads a process's costs and open descriptors from the text files under /proc. sampleProcess
// joins the stat, status and smaps_rollup files with the status of each thread, through two small
// parsers. A file that cannot be read comes back as empty bytes: for stat or status this means no
// sample, while elsewhere the figures just stay 0.
QByteArray readProcFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The number after "name:" in a /proc status file (kB values carry a unit after it).
long long statusField(const QByteArray& status, const QByteArray& name) {
    for (const QByteArray& line : status.split('\n')) {
        // The colon keeps "Pss" from matching a longer name such as "Pss_Anon". From "VmRSS:
        // 5120 kB" the steps leave "5120 kB", then 5120.
        if (line.startsWith(name + ':')) return line.mid(name.size() + 1).simplified().split(' ').value(0).toLongLong();
    }
    return 0;
}

// utime and stime are the 14th and 15th fields; the name in parentheses may hold blanks.
std::optional<double> cpuSeconds(const QByteArray& stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    // Skips the parenthesis and the blank after it, so index 0 is the 3rd field and field n sits
    // at n - 3: utime at 11, stime at 12.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');  // fields from the 3rd on
    if (fields.size() < 13) return std::nullopt;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    // Clock ticks to seconds: 250 ticks at 100 a second are 2.5.
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

std::optional<ProcSample> sampleProcess(qint64 pid) {
    const QString base = QStringLiteral("/proc/%1").arg(pid);
    const auto cpu = cpuSeconds(readProcFile(base + "/stat"));
    const QByteArray status = readProcFile(base + "/status");
    if (!cpu || status.isEmpty()) return std::nullopt;
    ProcSample s;
    s.cpuSeconds = *cpu;
    s.rssKb = static_cast<long>(statusField(status, "VmRSS"));
    s.hwmKb = static_cast<long>(statusField(status, "VmHWM"));
    const QByteArray rollup = readProcFile(base + "/smaps_rollup");
    s.pssKb = static_cast<long>(statusField(rollup, "Pss"));
    s.privateKb = static_cast<long>(statusField(rollup, "Private_Clean") + statusField(rollup, "Private_Dirty"));
    // The switch counts in a status file belong to one thread, hence the sum over the task folder.
    // A thread that ends before its file is read adds 0.
    for (const QString& task : QDir(base + "/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray ts = readProcFile(base + "/task/" + task + "/status");
        s.wakeUps += statusField(ts, "voluntary_ctxt_switches") + statusField(ts, "nonvoluntary_ctxt_switches");
    }
    return s;
}

bool holdsOpen(qint64 pid, const QString& path) {
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    // The links in the fd folder name the real file, so a path that is itself a link must be
    // resolved before comparing.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    // The System filter lets links to device files, such as a pty, into the list.
    for (const QString& fd : QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fdDir + "/" + fd).symLinkTarget() == wanted) return true;
    }
    return false;
}

}  // namespace txbench
