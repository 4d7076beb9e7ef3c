// The loopback peers of the network-link tests.
#include "tests/support/loopback_peer.h"

#include <QHostAddress>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace txw::test {

// Lives in the peer's thread; the record is shared with the test's thread under the mutex.
class PeerWorker : public QObject {
public:
    explicit PeerWorker(LoopbackPeer::Behaviour behaviour) : behaviour_(std::move(behaviour)) {}

    // Runs in the peer's thread, so that the server created here belongs to it. Port 0 lets the
    // system pick a free port, which leaves 0 free to mean failure.
    quint16 listen() {
        server_ = new QTcpServer(this);
        if (!server_->listen(QHostAddress::LocalHost, 0)) {
            return 0;
        }
        connect(server_, &QTcpServer::newConnection, this, [this] { acceptAll(); });
        return server_->serverPort();
    }

    void sendOnLatest(const std::string& bytes) {
        if (latest_ != nullptr) {
            latest_->write(bytes.data(), static_cast<qint64>(bytes.size()));
            latest_->flush();
        }
    }

    // Guards the four fields below; once constructed, the private fields are touched only by the
    // peer's thread and need no lock.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> received;
    std::vector<quint16> remotePorts;
    int answers = 0;
    int closed = 0;

private:
    void acceptAll() {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            const std::size_t index = received.size();  // only this thread adds to it
            latest_ = socket;
            // Both lists grow under one lock, so an index names the same connection in each.
            // Entries are never removed, which keeps the index captured below valid after other
            // connections close.
            note([this, socket] {
                received.emplace_back();
                remotePorts.push_back(socket->peerPort());
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] { take(socket, index); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // An older connection closing must not clear a newer one.
                if (latest_ == socket) {
                    latest_ = nullptr;
                }
                // Deferred, because this runs inside the socket's own signal.
                socket->deleteLater();
                note([this] { ++closed; });
            });
            // Comes after the handlers are connected, so that this close is counted too.
            if (behaviour_.closeOnAccept) {
                socket->disconnectFromHost();
            }
        }
    }

    // TCP may split a request over several reads, so the answer function gets all bytes so far
    // each time: 16 bytes arriving as 10 and 6 are offered as 10, then as 16.
    void take(QTcpSocket* socket, std::size_t index) {
        const QByteArray data = socket->readAll();
        // Copied so that the answer function runs without the lock, which a waiting test needs.
        std::string soFar;
        {
            std::lock_guard lock(mutex);
            received[index].append(data.constData(), static_cast<std::size_t>(data.size()));
            soFar = received[index];
        }
        if (!behaviour_.answer || answered_.contains(socket)) {
            return;
        }
        if (const auto reply = behaviour_.answer(soFar)) {
            answered_.insert(socket);
            socket->write(reply->data(), static_cast<qint64>(reply->size()));
            socket->flush();
            note([this] { ++answers; });
        }
    }

    // Waiters check their condition under the same mutex, so a change made here cannot slip
    // between their check and their sleep.
    template <typename Change>
    void note(Change change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }

    LoopbackPeer::Behaviour behaviour_;
    QTcpServer* server_ = nullptr;
    QTcpSocket* latest_ = nullptr;
    QSet<QTcpSocket*> answered_;
};

LoopbackPeer::LoopbackPeer(Behaviour behaviour)
    : thread_(std::make_unique<QThread>()), worker_(new PeerWorker(std::move(behaviour))) {
    // After the move, calls invoked on the worker run in the peer's thread. The blocking call
    // below means port_ is set before the constructor goes on.
    worker_->moveToThread(thread_.get());
    thread_->start();
    QMetaObject::invokeMethod(
        worker_, [this] { port_ = worker_->listen(); }, Qt::BlockingQueuedConnection);
    if (port_ == 0) {
        throw std::runtime_error("the loopback peer cannot listen");
    }
}

// The worker is deleted in its own thread, where its sockets live, and before quit(): the blocking
// call needs an event loop still running to carry it out.
LoopbackPeer::~LoopbackPeer() {
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

std::vector<std::string> LoopbackPeer::received() const {
    std::lock_guard lock(worker_->mutex);
    return worker_->received;
}

std::vector<quint16> LoopbackPeer::remotePorts() const {
    std::lock_guard lock(worker_->mutex);
    return worker_->remotePorts;
}

// Returns after the peer's thread has run the write. Calling it from the answer function would
// deadlock, since that already runs in the peer's thread.
void LoopbackPeer::sendOnLatest(const std::string& bytes) {
    QMetaObject::invokeMethod(
        worker_, [this, bytes] { worker_->sendOnLatest(bytes); }, Qt::BlockingQueuedConnection);
}

// Counts run from the peer's construction and never drop, so a test waiting for a second
// connection passes 2, and a count already reached returns at once.
bool LoopbackPeer::waitForConnections(int count, int timeoutMs) const {
    std::unique_lock lock(worker_->mutex);
    return worker_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return worker_->received.size() >= static_cast<std::size_t>(count); });
}

bool LoopbackPeer::waitForAnswers(int count, int timeoutMs) const {
    std::unique_lock lock(worker_->mutex);
    return worker_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return worker_->answers >= count; });
}

bool LoopbackPeer::waitForClosedConnections(int count, int timeoutMs) const {
    std::unique_lock lock(worker_->mutex);
    return worker_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return worker_->closed >= count; });
}

quint16 refusedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("no free loopback port");
    }
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

namespace {

sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A connection attempt whose handshake does not complete within this bound has been dropped:
// on loopback a completing one takes microseconds, and the first retransmission would only come
// after a second.
constexpr int kHandshakeBoundMs = 1500;

}  // namespace

UnansweringListener::UnansweringListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Fill the accept queue until an attempt stays unanswered.
    for (int i = 0; i < 16 && !full_; ++i) {
        // Non-blocking, so that connect() returns at once and poll() below bounds the wait.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fillers_.push_back(filler);
        sockaddr_in target = loopback(port_);
        ::connect(filler, reinterpret_cast<sockaddr*>(&target), sizeof target);
        pollfd wait{filler, POLLOUT, 0};
        // Zero from poll() means the bound passed without a handshake. If two attempts complete
        // and the third does not, the loop ends after three; sixteen completions leave full_
        // false.
        full_ = ::poll(&wait, 1, kHandshakeBoundMs) == 0;
    }
}

UnansweringListener::~UnansweringListener() {
    for (int filler : fillers_) {
        ::close(filler);
    }
    ::close(listener_);
}

}  // namespace txw::test
