// Network link of the simulated transmitter.
#include "tools/txsim/tcp_sim.h"

#include "tools/txsim/failure.h"
#include "tools/txsim/net_splitter.h"

#include <QTcpSocket>

#include <memory>

namespace txsim {

TcpSim::TcpSim(Transmitter& transmitter, const std::string& host, std::uint16_t port, QObject* parent)
    : QObject(parent), transmitter_(transmitter) {
    // Port 0 makes the system choose a free port, which is why listening() asks the server for the
    // port instead of repeating the argument.
    if (!server_.listen(QHostAddress(QString::fromStdString(host)), port))
        throw Failure(static_cast<int>(server_.serverError()), "cannot listen on " + host + ":" + std::to_string(port) +
                                                                   ": " + server_.errorString().toStdString());
    connect(&server_, &QTcpServer::newConnection, this, &TcpSim::accept);
}

std::string TcpSim::listening() const {
    const QHostAddress address = server_.serverAddress();
    // An IPv6 address has colons of its own, so brackets keep the port apart: ::1 on port 9000
    // gives [::1]:9000.
    const QString host =
        address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + address.toString() + "]" : address.toString();
    return host.toStdString() + ":" + std::to_string(server_.serverPort());
}

void TcpSim::accept() {
    // One newConnection may cover several waiting peers, so the queue is emptied each time.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Each connection has its own splitter, so one peer's unfinished bytes never mix with
        // another's. The two lambdas below share it and keep it alive.
        auto splitter = std::make_shared<NetSplitter>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, splitter] {
            const QByteArray bytes = socket->readAll();
            for (const auto& command : splitter->feed(std::string_view(bytes.constData(), bytes.size())))
                answer(command, *socket);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, splitter] {
            // Commands completed by the disconnect are obeyed but get no answer, as the peer is
            // gone.
            for (const auto& command : splitter->finish()) transmitter_.obey(command);
            // The socket is still emitting this signal, so it must not be deleted on the spot.
            socket->deleteLater();
        });
    }
}

void TcpSim::answer(const Command& command, QTcpSocket& socket) {
    transmitter_.obey(command);
    if (!std::holds_alternative<StatusRequest>(command) || transmitter_.silent()) return;
    // One write, so that the reply reaches the station in one piece.
    const std::string reply = encodeStatusReply(transmitter_.readings());
    socket.write(reply.data(), static_cast<qint64>(reply.size()));
    socket.flush();
    // Counted after the write, because the count may emit finished() and the last reply must be
    // with the socket by then.
    transmitter_.countFrame();
}

void TcpSim::flush() {
    // QTcpServer makes the sockets it accepts its children, so no separate list is kept.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->flush();
}

}  // namespace txsim
