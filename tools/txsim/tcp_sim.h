// The network side of the simulated transmitter: the peer that the station polls. It answers each
// status request with a reply line of the current readings and takes network set-point frames.
#pragma once

#include "tools/txsim/transmitter.h"

#include <QObject>
#include <QTcpServer>

#include <string>

namespace txsim {

class TcpSim : public QObject {
    Q_OBJECT
public:
    // Throws Failure when the address cannot be listened on.
    TcpSim(Transmitter& transmitter, const std::string& host, std::uint16_t port, QObject* parent = nullptr);

    // "HOST:PORT" with the port actually taken.
    std::string listening() const;
    // Pushes every reply already written towards the station.
    void flush();

private:
    void accept();
    void answer(const Command& command, QTcpSocket& socket);

    Transmitter& transmitter_;
    QTcpServer server_;
};

}  // namespace txsim
