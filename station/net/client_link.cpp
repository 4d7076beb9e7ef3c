// connectTo, sendMessage and fncStateText of the main window.
#include "station/net/client_link.h"

#include "station/core/numtext.h"
#include "station/net/event_wait.h"
#include "station/net/print_sink.h"
#include "station/net/socket_state.h"
#include "station/net/winsock.h"

#include <limits>

namespace txw {

namespace {

// The port number of a port text, rounded half-even; -1 (never a port) when it does not fit.
std::int32_t portNumber(const std::string& port) {
    const double number = roundHalfEven(numberOfText(port));
    // The test is negated so that a NaN, for which every comparison is false, also ends in -1;
    // casting a number outside the range would be undefined.
    if (!(number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max())) {
        return -1;
    }
    return static_cast<std::int32_t>(number);
}

// Closed (0), connected (7), closing (8) and error (9) end the wait in connectTo; any other state
// keeps it polling until the time-out.
bool attemptEnded(std::int16_t state) { return state == 0 || state == 7 || state == 8 || state == 9; }

}  // namespace

ClientLink::ClientLink(Winsock2& socket, PrintSink& print, LinkEnv env)
    : socket_(socket), print_(print), env_(std::move(env)) {}

QString ClientLink::fncStateText(std::int16_t state) const { return txw::fncStateText(state, socket_.RemoteHostIP()); }

// The comparison is strict: with a start of 100, a clock reading of 105 still waits and 106 ends
// the wait.
bool ClientLink::timedOut(qint64 start) const { return env_.nowSeconds() > start + kConnectTimeoutSeconds; }

void ClientLink::connectTo(const std::string& host, const std::string& port) {
    print_.newPage();
    // A timed-out attempt is left open, so the socket may still be busy from an earlier call.
    socket_.Close();
    socket_.setLocalPort(0);
    socket_.setRemoteHost(QString::fromStdString(host));
    socket_.setRemotePort(portNumber(port));
    letPendingMessagesRun();
    socket_.Connect();
    const qint64 start = env_.nowSeconds();
    do {
        letPendingMessagesRun();
    } while (!attemptEnded(socket_.State()) && !timedOut(start));
    // The clock is read again here and takes precedence over the state. sendMessage goes by the
    // socket state alone, not by what was printed.
    if (timedOut(start)) {
        print_.printLine(QStringLiteral("Remote not Responce !"));
        return;
    }
    const std::int16_t state = socket_.State();
    print_.printLine(fncStateText(state) + u'[' + QString::number(state) + u']');
}

bool ClientLink::sendMessage(std::string_view message) {
    // Read once, before any events run, so that the printed line and the return value agree even
    // if the peer closes during the pause.
    const bool connected = socket_.State() == 7;
    if (connected) {
        socket_.SendData(message);
    }
    // Latin-1 maps each byte to one character, so a message with any byte values can be shown.
    const QString shown = QString::fromLatin1(message.data(), static_cast<qsizetype>(message.size()));
    print_.printLine((connected ? QStringLiteral("send >") : QStringLiteral("can't send >")) + shown);
    letPendingMessagesRun();
    env_.holdThread(kSendPauseMs);
    letPendingMessagesRun();
    socket_.Close();
    print_.printLine(fncStateText(socket_.State()));
    env_.holdThread(kSendPauseMs);
    return connected;
}

}  // namespace txw
