// The station's TCP socket component, Winsock2: one client connection at a time over a
// QTcpSocket, with the connection state as a number 0 to 9 and text in which each character
// stands for one byte. The station never listens.
#pragma once

#include "station/net/socket_state.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace txw {

class Winsock2 : public QObject {
    Q_OBJECT

public:
    explicit Winsock2(QObject* parent = nullptr);

    // Drops any connection or attempt and any pending error; State() is 0 afterwards.
    void Close();
    // 0: the next connection takes any free local port; another number binds that port.
    void setLocalPort(std::uint16_t port) { localPort_ = port; }
    void setRemoteHost(const QString& host) { remoteHost_ = host; }
    void setRemotePort(std::int32_t port) { remotePort_ = port; }
    // Starts the attempt and returns at once; it goes on while the event loop runs and shows in
    // State(). A host text that can never name a host, or a port outside 1..65535, ends the
    // attempt in state 9 at once without asking the name service.
    void Connect();

    // 0 closed, 4 resolving host, 6 connecting, 7 connected, 8 peer is closing, 9 error; an
    // error or the peer's close stays shown until the next Close or Connect.
    std::int16_t State() const;
    // The address of the connected peer; empty when there is none.
    QString RemoteHostIP() const;

    // Every character leaves as one byte, in order, handed to the system at once. Only for a
    // connected socket: otherwise StationError(kErrNotConnected).
    void SendData(std::string_view bytes);
    // All received bytes that wait, one character each; none wait afterwards.
    std::string GetData();

signals:
    // Received data waits; `bytesWaiting` is how much.
    void DataArrival(int bytesWaiting);

private:
    void onErrorOccurred(QAbstractSocket::SocketError error);

    QTcpSocket socket_;
    QString remoteHost_;
    std::int32_t remotePort_ = 0;
    std::uint16_t localPort_ = 0;
    std::optional<SocketFault> fault_;
};

inline constexpr int kErrNotConnected = 10057;

}  // namespace txw
