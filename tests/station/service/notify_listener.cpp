/*
 * Binds a non-blocking datagram socket to a path in the temporary folder and drains it into got_.
 * Draining happens both when the notifier reports data during event processing and when a test
 * calls received(), so neither path loses what the other has read. If any setup step fails, fd_
 * stays -1, ok() is false and received() returns an empty list.
 */
#include "notify_listener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstring>

namespace txwtest {

NotifyListener::NotifyListener() : path_(dir_.filePath("notify")) {
    const QByteArray name = path_.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must leave room for a closing null, which the zeroed address supplies after the
    // copy.
    if (static_cast<size_t>(name.size()) >= sizeof(address.sun_path)) return;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { received(); });
    }
}

NotifyListener::~NotifyListener() {
    // The notifier watches fd_, so it must go before the descriptor is closed.
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

QByteArrayList NotifyListener::received() {
    char buffer[4096];
    // An empty queue makes the non-blocking recv return -1, which ends the loop; an empty datagram
    // returns 0 and is still kept.
    ssize_t n;
    while (fd_ >= 0 && (n = ::recv(fd_, buffer, sizeof(buffer), 0)) >= 0) got_ << QByteArray(buffer, n);
    return got_;
}

}  // namespace txwtest
