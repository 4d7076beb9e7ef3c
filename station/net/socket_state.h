// The socket's connection states as the station numbers and names them, and the rule for host
// texts worth handing to the name service.
#pragma once

#include <QAbstractSocket>
#include <QString>

#include <cstdint>
#include <optional>

namespace txw {

// Why an attempt ended without the socket having been closed by the station.
enum class SocketFault { PeerClosed, Error };

// The station's number for the socket: a fault shows (8 for the peer's close, 9 for any other
// error) until the station closes or reconnects; otherwise 0 unconnected, 1 bound, 2 listening,
// 4 resolving host, 6 connecting, 7 connected, 8 closing.
std::int16_t socketStateNumber(QAbstractSocket::SocketState state, std::optional<SocketFault> fault);

// The text the station shows for a state: "Closed", "Open", "Listening", "Connection pending",
// "Resolving host", "Host resolved", "Connecting", "Connected to " + remoteHostIP,
// "Peer is closing the connection", "Error"; empty outside 0 to 9.
QString fncStateText(std::int16_t state, const QString& remoteHostIP);

// True for an IPv4 or IPv6 address literal or a syntactically valid host name (labels of
// letters, digits and inner hyphens, at most 63 characters each and 253 in all, the last one not
// all digits). Anything else, a lookup's failure text for one, can never be reached.
bool isConnectableHost(const QString& host);

}  // namespace txw
