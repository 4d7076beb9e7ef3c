// Numbers and texts of the socket states, and the host-text rule.
#include "station/net/socket_state.h"

#include <QHostAddress>
#include <QStringList>

#include <array>

namespace txw {

// Numbers the socket's condition, words that number for display, and judges whether a host text
// can name a peer. A recorded fault is looked at before Qt's state, so a socket that is already
// unconnected still gives 8 or 9 instead of 0. The numbers are the positions in fncStateText's
// list, so both must change together; 3 and 5 have texts but are not produced here. The host check
// is independent of both.
std::int16_t socketStateNumber(QAbstractSocket::SocketState state, std::optional<SocketFault> fault) {
    if (fault) {
        return *fault == SocketFault::PeerClosed ? 8 : 9;
    }
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        return 0;
    case QAbstractSocket::BoundState:
        return 1;
    case QAbstractSocket::ListeningState:
        return 2;
    case QAbstractSocket::HostLookupState:
        return 4;
    case QAbstractSocket::ConnectingState:
        return 6;
    case QAbstractSocket::ConnectedState:
        return 7;
    case QAbstractSocket::ClosingState:
        return 8;
    }
    return 9;
}

QString fncStateText(std::int16_t state, const QString& remoteHostIP) {
    static const std::array<const char*, 10> texts{"Closed",
                                                   "Open",
                                                   "Listening",
                                                   "Connection pending",
                                                   "Resolving host",
                                                   "Host resolved",
                                                   "Connecting",
                                                   "Connected to ",
                                                   "Peer is closing the connection",
                                                   "Error"};
    // Must come before the indexing: a negative state cast to size_t would point far outside the
    // array.
    if (state < 0 || state > 9) {
        return {};
    }
    QString text = QString::fromLatin1(texts[static_cast<std::size_t>(state)]);
    return state == 7 ? text + remoteHostIP : text;
}

namespace {

bool isHostLabel(const QString& label) {
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-') {
        return false;
    }
    for (QChar c : label) {
        // isLetterOrNumber also accepts letters such as "é", so the ASCII test has to limit it.
        const bool ascii = c.unicode() < 128;
        if (!ascii || !(c.isLetterOrNumber() || c == u'-')) {
            return false;
        }
    }
    return true;
}

bool allDigits(const QString& text) {
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isConnectableHost(const QString& host) {
    if (QHostAddress address; address.setAddress(host)) {
        return true;
    }
    QString name = host;
    if (name.endsWith(u'.')) {
        // Only one dot is dropped; "a.b.." still ends in an empty label and fails.
        name.chop(1);  // the root of a fully qualified name
    }
    if (name.isEmpty() || name.size() > 253) {
        return false;
    }
    // Empty parts are kept, so "a..b" is rejected by isHostLabel.
    const QStringList labels = name.split(u'.');
    for (const QString& label : labels) {
        if (!isHostLabel(label)) {
            return false;
        }
    }
    // A dotted text with a last part of digits is a malformed address, not a name.
    return !allDigits(labels.back());
}

}  // namespace txw
