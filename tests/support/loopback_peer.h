// TCP peers on 127.0.0.1 for the network-link tests. The answering peer runs in a thread of its
// own, so that it takes the station's bytes and answers while the station's thread is held in
// one of its pauses, exactly as a remote peer would.
#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThread;

namespace txw::test {

class PeerWorker;

class LoopbackPeer {
public:
    // Given everything received so far on one connection, the bytes to send back, if any. Each
    // connection answers at most once.
    using Answer = std::function<std::optional<std::string>(const std::string& received)>;

    struct Behaviour {
        Answer answer;
        bool closeOnAccept = false;  // accept, then close at once
    };

    explicit LoopbackPeer(Behaviour behaviour);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    quint16 port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }

    // The bytes received on each accepted connection, in the order the connections came.
    std::vector<std::string> received() const;
    // The remote port of each accepted connection, in the same order.
    std::vector<quint16> remotePorts() const;
    // Waits (bounded) until `count` connections have been accepted; false at the bound.
    bool waitForConnections(int count, int timeoutMs = 10000) const;
    // Bytes sent from the peer's thread on the connection accepted last.
    void sendOnLatest(const std::string& bytes);

    // Waits (bounded, without running the caller's events) until `count` answers have gone
    // out; false at the bound.
    bool waitForAnswers(int count, int timeoutMs = 10000) const;
    // Waits likewise until `count` connections have been accepted and their sockets closed
    // by the station.
    bool waitForClosedConnections(int count, int timeoutMs = 10000) const;

private:
    std::unique_ptr<QThread> thread_;
    PeerWorker* worker_ = nullptr;
    quint16 port_ = 0;
};

// A free port on 127.0.0.1 at which nothing listens: connections to it are refused.
quint16 refusedPort();

// A listening socket on 127.0.0.1 that never accepts and whose accept queue is full, so that a
// further connection attempt stays unanswered (its handshake is dropped).
class UnansweringListener {
public:
    UnansweringListener();
    ~UnansweringListener();
    UnansweringListener(const UnansweringListener&) = delete;
    UnansweringListener& operator=(const UnansweringListener&) = delete;

    quint16 port() const { return port_; }
    // False when the queue could not be shown full (the test then cannot rely on it).
    bool full() const { return full_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    quint16 port_ = 0;
    bool full_ = false;
};

// The 48-character status reply of the station's worked example: 00012, on air, 98.70 MHz,
// locked, 50.0 W forward, 1.2 W reflected, 32.5 C, 48.0 V, 10.5 A, 85, 72 and 70.
inline constexpr const char* kExampleReply = "00012,1,09870,1,0500,012,325,480,105,085,072,070";

// The status request of the default installation constants (192.168.1.100, 5000).
inline const std::string kDefaultStatusRequest{"=vS\xC0\xA8\x01\x64\x13\x88\r\n     ", 16};

}  // namespace txw::test
