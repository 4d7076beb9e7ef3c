/*
 * Sends state datagrams to the service manager's Unix socket and keeps its watchdog fed from a
 * timer. The socket and the watchdog settings come from the environment; where they are absent,
 * notices return false and the timer never starts. Since the pings depend on the event loop, they
 * cease when it stalls.
 */
#include "station/shell/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstring>

namespace txw {

bool sendServiceNotice(const QByteArray& socketName, const QByteArray& state) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const bool abstract = socketName.startsWith('@');
    if (socketName.size() < 2 && abstract) return false;
    // An equal length is refused too, which leaves a path its terminating zero in the zeroed
    // address.
    if (socketName.isEmpty() || static_cast<size_t>(socketName.size()) >= sizeof(address.sun_path)) return false;
    if (!abstract && !socketName.startsWith('/')) return false;
    std::memcpy(address.sun_path, socketName.constData(), static_cast<size_t>(socketName.size()));
    // Linux marks an abstract name by a leading zero byte in place of the "@".
    if (abstract) address.sun_path[0] = '\0';
    // Counts just the bytes of the name, because in an abstract name any trailing zeros would be
    // part of it.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Never waits: a service manager that does not read its socket must not hold the main loop
    // (the notice is dropped instead).
    const ssize_t sent = ::sendto(fd, state.constData(), static_cast<size_t>(state.size()), MSG_NOSIGNAL | MSG_DONTWAIT,
                                  reinterpret_cast<const sockaddr*>(&address), length);
    ::close(fd);
    return sent == state.size();
}

bool sendServiceNotice(const QByteArray& state) {
    const QByteArray socketName = qgetenv("NOTIFY_SOCKET");
    return !socketName.isEmpty() && sendServiceNotice(socketName, state);
}

std::optional<std::chrono::microseconds> serviceWatchdogInterval(const QByteArray& usec, const QByteArray& pid,
                                                                 qint64 ownPid) {
    bool ok = false;
    const qulonglong micro = usec.toULongLong(&ok);
    if (!ok || micro == 0) return std::nullopt;
    if (!pid.isEmpty()) {
        const qlonglong forPid = pid.toLongLong(&ok);
        // A watchdog meant for another process, such as a parent whose environment was inherited,
        // is not ours to feed.
        if (!ok || forPid != ownPid) return std::nullopt;
    }
    return std::chrono::microseconds(micro);
}

ServiceWatchdog::ServiceWatchdog(QObject* parent) : QObject(parent) {
    const auto interval =
        serviceWatchdogInterval(qgetenv("WATCHDOG_USEC"), qgetenv("WATCHDOG_PID"), QCoreApplication::applicationPid());
    if (!interval || qEnvironmentVariableIsEmpty("NOTIFY_SOCKET")) return;
    timer_.setTimerType(Qt::CoarseTimer);
    // An interval of 30000000 microseconds gives a ping every 15000 milliseconds, which leaves
    // room for a late timer.
    timer_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(*interval / 2));
    connect(&timer_, &QTimer::timeout, this, [] { sendServiceNotice("WATCHDOG=1"); });
    timer_.start();
    // The first ping goes out at once instead of after half an interval.
    sendServiceNotice("WATCHDOG=1");
}

}  // namespace txw
