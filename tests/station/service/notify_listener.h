// A service manager's notification socket for the tests: a datagram socket in a temporary
// folder that collects what the station sends to $NOTIFY_SOCKET, read whenever events run (as
// the manager reads it), so that its queue does not fill while a test waits for something else.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QSocketNotifier;

namespace txwtest {

class NotifyListener {
public:
    NotifyListener();
    ~NotifyListener();
    bool ok() const { return fd_ >= 0; }
    QString path() const { return path_; }
    // Everything received so far, one datagram each.
    QByteArrayList received();
    bool has(const QByteArray& datagram) { return received().contains(datagram); }

private:
    QTemporaryDir dir_;
    QString path_;
    int fd_ = -1;
    QByteArrayList got_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace txwtest
