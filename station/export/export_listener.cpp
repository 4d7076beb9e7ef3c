#include "station/export/export_listener.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace txw {

int admission(const std::vector<OpenPlace>& open, const QString& peer, const ConnectionLimits& limits) {
    const auto oldestIdle = [&](bool samePeerOnly) {
        int found = kRefuse;
        for (int i = 0; i < static_cast<int>(open.size()); ++i) {
            const OpenPlace& p = open[static_cast<std::size_t>(i)];
            if (!p.idle || (samePeerOnly && p.peer != peer)) continue;
            if (found == kRefuse || p.sinceMs < open[static_cast<std::size_t>(found)].sinceMs) found = i;
        }
        return found;
    };
    const auto fromPeer = std::count_if(open.begin(), open.end(), [&](const OpenPlace& p) { return p.peer == peer; });
    if (fromPeer >= limits.maxPerPeer) return oldestIdle(true);
    if (static_cast<int>(open.size()) >= limits.maxConnections) return oldestIdle(false);
    return kAdmit;
}

QString peerKey(const QHostAddress& address) {
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : address.toString();
}

EndpointListener::EndpointListener(const ConnectionLimits& limits, std::optional<QSslConfiguration> tls,
                                   QObject* parent)
    : QTcpServer(parent), limits_(limits), tls_(std::move(tls)) {
    clock_.start();
    // Handed-over connections leave the queue at once; nothing waits in it.
    setMaxPendingConnections(limits_.maxConnections);
}

EndpointListener::Place* EndpointListener::find(QTcpSocket* socket) {
    const auto it = std::find_if(places_.begin(), places_.end(), [&](const Place& p) { return p.socket == socket; });
    return it == places_.end() ? nullptr : &*it;
}

void EndpointListener::incomingConnection(qintptr descriptor) {
    QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(static_cast<int>(descriptor));
        delete socket;
        return;
    }
    const QString peer = peerKey(socket->peerAddress());
    std::vector<OpenPlace> open;
    open.reserve(places_.size());
    for (const Place& p : places_) open.push_back({p.peer, p.idle, p.sinceMs});
    const int verdict = admission(open, peer, limits_);
    if (verdict == kRefuse) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (verdict >= 0) giveUp(places_[static_cast<std::size_t>(verdict)].socket);
    places_.push_back({socket, peer, true, clock_.elapsed(), false});
    watch(socket);
}

void EndpointListener::watch(QTcpSocket* socket) {
    socket->setReadBufferSize(limits_.maxRequestBytes);
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { giveUp(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { release(socket); });
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, socket] { giveUp(socket); });
    // A request begun is no longer idle; an answer written starts the wait for the next one.
    // A request that reaches the size bound is cut at once: past it the socket reads no more
    // and the HTTP server would leave the connection open until the deadline.
    connect(socket, &QIODevice::readyRead, this, [this, socket] {
        Place* p = find(socket);
        if (!p) return;
        p->idle = false;
        p->requestBytes += socket->bytesAvailable();
        if (p->requestBytes < limits_.maxRequestBytes) return;
        // Not from inside the signal the HTTP server is about to receive too.
        QMetaObject::invokeMethod(
            this,
            [this, guard = QPointer<QTcpSocket>(socket)] {
                if (guard) giveUp(guard);
            },
            Qt::QueuedConnection);
    });
    connect(socket, &QIODevice::bytesWritten, deadline, [this, socket, deadline] {
        if (Place* p = find(socket)) {
            p->idle = true;
            p->sinceMs = clock_.elapsed();
            p->requestBytes = 0;
        }
        deadline->start(limits_.requestTimeoutMs);
    });

    const auto handOver = [this, socket, deadline] {
        Place* p = find(socket);
        if (!p) return;
        p->handedOver = true;
        deadline->start(limits_.requestTimeoutMs);
        addPendingConnection(socket);
    };
    auto* ssl = qobject_cast<QSslSocket*>(socket);
    if (!ssl) {
        handOver();
        return;
    }
    ssl->setSslConfiguration(*tls_);
    connect(ssl, &QSslSocket::encrypted, this, handOver);
    // A peer that sends no ClientHello, or garbage, or goes away: closed and its place freed.
    connect(ssl, &QAbstractSocket::errorOccurred, this, [this, ssl] {
        const Place* p = find(ssl);
        if (p && !p->handedOver) giveUp(ssl);
    });
    deadline->start(limits_.handshakeTimeoutMs);
    ssl->startServerEncryption();
}

void EndpointListener::giveUp(QTcpSocket* socket) {
    const Place* p = find(socket);
    if (!p) return;
    const bool handedOver = p->handedOver;
    release(socket);
    socket->abort();
    // A handed-over socket belongs to the HTTP server, which deletes it when it closes.
    if (!handedOver) socket->deleteLater();
}

void EndpointListener::release(QTcpSocket* socket) {
    const auto it = std::find_if(places_.begin(), places_.end(), [&](const Place& p) { return p.socket == socket; });
    if (it != places_.end()) places_.erase(it);
}

}  // namespace txw
