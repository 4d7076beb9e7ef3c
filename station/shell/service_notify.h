// The service manager's notification socket: "READY=1" once the station runs, "WATCHDOG=1" from
// the main loop while it turns, "RELOADING=1" and "STOPPING=1" around a reload and the stop. A
// datagram of "NAME=value" lines to the socket named by $NOTIFY_SOCKET; nothing without one.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

namespace txw {

// The socket address of $NOTIFY_SOCKET: a path, or an abstract name after "@".
bool sendServiceNotice(const QByteArray& socketName, const QByteArray& state);
// To $NOTIFY_SOCKET; false without one or when the datagram could not be sent at once (a full
// socket drops it rather than wait).
bool sendServiceNotice(const QByteArray& state);

// The watchdog interval asked of this process ($WATCHDOG_USEC, for $WATCHDOG_PID when set).
std::optional<std::chrono::microseconds> serviceWatchdogInterval(const QByteArray& usec, const QByteArray& pid,
                                                                 qint64 ownPid);

// Pings the watchdog at half its interval from the main loop: a main loop that hangs stops the
// pings, and the service manager restarts the station.
class ServiceWatchdog : public QObject {
public:
    explicit ServiceWatchdog(QObject* parent = nullptr);
    bool active() const { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace txw
