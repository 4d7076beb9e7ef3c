// The endpoint's listening socket: it accepts every connection the system queues, gives each a
// place under two bounds (all connections, and connections from one peer address), takes TLS
// connections through their handshake under a deadline of its own, and hands a connection to
// the HTTP server only once it can carry a request. Every accepted socket is either handed over
// or closed, and its place is freed on every path: handshake error, deadline, peer close.
#pragma once

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <optional>
#include <vector>

class QHostAddress;
class QTcpSocket;

namespace txw {

struct ConnectionLimits {
    int maxConnections = 128;            // all open connections, handshakes included
    int maxPerPeer = 8;                  // open connections from one peer address
    int handshakeTimeoutMs = 5000;       // a TLS connection not encrypted by then is closed
    int requestTimeoutMs = 10000;        // a connection that gets no answer for this long is closed
    qint64 maxRequestBytes = 16 * 1024;  // a request that reaches this size is cut, never read whole
};

// A peer address as the bounds count it: an IPv4 peer reached over a dual-stack socket counts as
// its IPv4 address.
QString peerKey(const QHostAddress& address);

// One open connection as the admission rule sees it.
struct OpenPlace {
    QString peer;        // the peer's address
    bool idle = false;   // handshaking or waiting for a request, nothing of one read yet
    qint64 sinceMs = 0;  // when it was accepted or last answered
};

// What to do with a new connection from `peer`: kAdmit, kRefuse, or the index in `open` of the
// connection to give up to make room for it: the oldest idle one of the same peer when the peer
// has all its places, else the oldest idle one of all when every place is taken.
inline constexpr int kAdmit = -1;
inline constexpr int kRefuse = -2;
int admission(const std::vector<OpenPlace>& open, const QString& peer, const ConnectionLimits& limits);

class EndpointListener : public QTcpServer {
public:
    // With `tls`, every connection is taken through a server handshake first.
    EndpointListener(const ConnectionLimits& limits, std::optional<QSslConfiguration> tls, QObject* parent);

    // Connections holding a place now.
    int openConnections() const { return static_cast<int>(places_.size()); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Place {
        QTcpSocket* socket;
        QString peer;
        bool idle;
        qint64 sinceMs;
        bool handedOver;
        qint64 requestBytes = 0;  // read since the last answer went out
    };

    Place* find(QTcpSocket* socket);
    void watch(QTcpSocket* socket);
    // Frees the place (first, so that a client coming right after finds it) and closes.
    void giveUp(QTcpSocket* socket);
    void release(QTcpSocket* socket);

    ConnectionLimits limits_;
    std::optional<QSslConfiguration> tls_;
    std::vector<Place> places_;
    QElapsedTimer clock_;
};

}  // namespace txw
