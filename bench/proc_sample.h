// What a running station process costs, read from /proc: processor time, wake-ups and memory.
#pragma once

#include <QString>
#include <optional>

namespace txbench {

struct ProcSample {
    double cpuSeconds = 0;  // utime + stime of the whole process
    long long wakeUps = 0;  // voluntary + involuntary context switches, summed over its threads
    long rssKb = 0;         // VmRSS
    long hwmKb = 0;         // VmHWM, the peak resident size
    // From smaps_rollup: the resident pages shared with other processes count towards each in
    // proportion (Pss); the private ones (Private_Clean + Private_Dirty) are this process's own,
    // what it costs a desktop whose other Qt programs already hold the shared libraries.
    long pssKb = 0;
    long privateKb = 0;
};

// Empty when the process is gone.
std::optional<ProcSample> sampleProcess(qint64 pid);

// Whether the process holds `path` open (one of its descriptors links to it).
bool holdsOpen(qint64 pid, const QString& path);

}  // namespace txbench
