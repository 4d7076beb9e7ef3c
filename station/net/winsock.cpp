// Winsock2 over QTcpSocket.
#include "station/net/winsock.h"

#include "station/core/station_error.h"

#include <QByteArray>
#include <QHostAddress>

namespace txw {

Winsock2::Winsock2(QObject* parent) : QObject(parent) {
    connect(&socket_, &QTcpSocket::readyRead, this,
            [this] { emit DataArrival(static_cast<int>(socket_.bytesAvailable())); });
    connect(&socket_, &QAbstractSocket::errorOccurred, this, &Winsock2::onErrorOccurred);
}

void Winsock2::Close() {
    // abort discards unsent data and closes without waiting. The fault is cleared after it, so one
    // recorded during the abort goes too.
    socket_.abort();
    fault_.reset();
}

void Winsock2::Connect() {
    // Starting from a closed socket leaves it free to bind and connect again and keeps an old
    // fault out of State().
    Close();
    // The range check keeps the later cast to quint16 exact: 65536 would otherwise become port 0.
    if (remotePort_ < 1 || remotePort_ > 65535 || !isConnectableHost(remoteHost_)) {
        fault_ = SocketFault::Error;
        return;
    }
    if (localPort_ != 0 && !socket_.bind(QHostAddress::AnyIPv4, localPort_)) {
        fault_ = SocketFault::Error;
        return;
    }
    socket_.connectToHost(remoteHost_, static_cast<quint16>(remotePort_));
}

std::int16_t Winsock2::State() const { return socketStateNumber(socket_.state(), fault_); }

QString Winsock2::RemoteHostIP() const {
    return socket_.state() == QAbstractSocket::ConnectedState ? socket_.peerAddress().toString() : QString();
}

void Winsock2::SendData(std::string_view bytes) {
    if (State() != 7) {
        throw StationError(kErrNotConnected, "The socket is not connected", "Winsock2");
    }
    socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // write only fills Qt's buffer; flush passes on what the system accepts now instead of waiting
    // for the event loop.
    socket_.flush();
}

std::string Winsock2::GetData() {
    const QByteArray data = socket_.readAll();
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

void Winsock2::onErrorOccurred(QAbstractSocket::SocketError error) {
    // Qt reports the peer's orderly close through the error signal too, so it is told apart from
    // real failures here.
    fault_ = error == QAbstractSocket::RemoteHostClosedError ? SocketFault::PeerClosed : SocketFault::Error;
}

}  // namespace txw
