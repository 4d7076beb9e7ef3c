// The station's short TCP exchange on Winsock2: connect to a peer, send one message, give the
// peer half a second to answer, close; each step reports a line on the print area.
#pragma once

#include "station/net/link_env.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace txw {

class PrintSink;
class Winsock2;

inline constexpr int kConnectTimeoutSeconds = 5;
inline constexpr int kSendPauseMs = 500;

class ClientLink {
public:
    ClientLink(Winsock2& socket, PrintSink& print, LinkEnv env = {});

    // Starts a fresh page, then connects to `host` at the port whose number `port` holds
    // (rounded half-even; a text that gives no usable port fails the attempt). Waits, letting
    // pending messages run, until the socket is closed, connected, closing or in error, or until
    // the clock is past the start by more than 5 s; then writes "Remote not Responce !" or the
    // state's text with its number in brackets. The attempt is not closed at the time-out.
    void connectTo(const std::string& host, const std::string& port);

    // Sends `message` when connected ("send >" line) or writes "can't send >" with it; lets
    // pending messages run, pauses 500 ms, lets them run again (a peer's answer arrives here),
    // closes, writes the state's text and pauses 500 ms. Returns true when the message was handed
    // to a connected socket.
    bool sendMessage(std::string_view message);

    // The text of a state number, "Connected to " with the peer's address for 7.
    QString fncStateText(std::int16_t state) const;

private:
    bool timedOut(qint64 start) const;

    Winsock2& socket_;
    PrintSink& print_;
    LinkEnv env_;
};

}  // namespace txw
