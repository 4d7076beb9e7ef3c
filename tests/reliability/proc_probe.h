// What can be learnt about a running station from outside, through /proc and the disk: its
// resident memory, its open descriptors, the sockets it listens on, and the replacements of
// its status log (inotify on the log's folder).
#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace txwtest {

// VmRSS of the process, in KiB; none when the process is gone.
std::optional<long> residentKiB(pid_t pid);

// User and system CPU time the process has used, in milliseconds; none when it is gone.
std::optional<long> cpuMs(pid_t pid);

// Entries of /proc/<pid>/fd; -1 when the process is gone.
int openDescriptors(pid_t pid);

// The targets of the process's descriptors ("/dev/pts/3", "socket:[1234]", ...).
QStringList descriptorTargets(pid_t pid);

// Local addresses ("0100007F:1F90" as the kernel writes them) of the TCP sockets in the
// LISTEN state that belong to the process, from /proc/<pid>/net/tcp and tcp6.
QStringList listeningSockets(pid_t pid);

// Counts what happens to one file of a folder that is replaced atomically: replacements that
// landed (a rename onto the name, or its first creation) and files written for it (the name or
// a temporary name beside it, "<name>.XXXXXX", appearing in the folder).
class FileEventCounter {
public:
    FileEventCounter(const QString& folder, const QString& fileName);
    ~FileEventCounter();
    FileEventCounter(const FileEventCounter&) = delete;
    FileEventCounter& operator=(const FileEventCounter&) = delete;

    bool valid() const { return fd_ >= 0; }
    // Reads the events that are waiting, blocking at most `waitMs`; true when any arrived.
    bool poll(int waitMs);
    std::uint64_t replacements() const { return replacements_; }
    std::uint64_t writes() const { return writes_; }
    // Events the kernel dropped because the queue overflowed (then the counts are low).
    bool overflowed() const { return overflowed_; }

private:
    int fd_ = -1;
    QString fileName_;
    std::uint64_t replacements_ = 0;
    std::uint64_t writes_ = 0;
    bool overflowed_ = false;
};

}  // namespace txwtest
