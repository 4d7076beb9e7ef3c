// The station's network link: the socket Winsock2 with its client exchange, the two status polls
// TMgetTCP (fixed address) and TMgetDDNS (dynamic-DNS name), and the hand-over of the replies to
// the station, which shows them like serial telemetry and appends them to the message log.
#pragma once

#include "station/core/station_settings.h"
#include "station/core/tx_status.h"
#include "station/net/client_link.h"
#include "station/net/exchange_gate.h"
#include "station/net/get_ip.h"
#include "station/net/operator_messages.h"
#include "station/net/winsock.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace txw {

class PrintSink;

// What the network link needs of the station that owns it.
class LinkHost : public OperatorMessages {
public:
    // A copy of the working settings as they stand (tcpHost, tcpPort, ddnsHost, ddnsPort): the settings
    // dialog may replace them while an exchange lets messages run.
    virtual StationSettings linkSettings() const = 0;
    // A status reply arrived while one was expected: the station decodes, shows and logs it.
    // A failing step throws; its message is shown and the reply stays expected.
    virtual void statusReplyArrived(const std::string& text) = 0;
    // get_ip's error report; the station goes on afterwards.
    virtual void showErrorReport(const QString& report) = 0;
};

inline constexpr int kTcpPollIntervalMs = 2000;
inline constexpr int kDdnsPollIntervalMs = 3000;
inline constexpr std::uint8_t kReplyExpected = 2;

class NetworkLink : public QObject {
    Q_OBJECT

public:
    using Resolver = std::function<GetIpResult(const std::string& host)>;

    // `statusRequest` is the 16-byte request every poll sends. Both poll timers start stopped.
    NetworkLink(LinkHost& host, PrintSink& print, std::string statusRequest, LinkEnv env = {},
                Resolver resolver = get_ip, QObject* parent = nullptr);

    Winsock2& winsock() { return Winsock2_; }
    ClientLink& clientLink() { return link_; }
    QTimer& TMgetTCP() { return TMgetTCP_; }
    QTimer& TMgetDDNS() { return TMgetDDNS_; }
    QTimer& pollTimer(Link link) { return link == Link::Tcp ? TMgetTCP_ : TMgetDDNS_; }

    // 2 while a status reply is expected, otherwise 0.
    std::uint8_t vReplyMode() const { return vReplyMode_; }
    // The next arrival counts as the status reply (the polls do this right before they send).
    void expectStatusReply() { vReplyMode_ = kReplyExpected; }

    // The settings load starts the polls; only Command5 ever stops one for good.
    void startTcpPoll() { TMgetTCP_.start(); }
    void startDdnsPoll() { TMgetDDNS_.start(); }
    // Command5: stops TMgetTCP when it runs, starts it otherwise.
    void togglePoll();

    bool pollInProgress(Link link) const { return gate_.pollInProgress(link); }
    // The set command's exchanges go through here so that they never share the socket with a
    // running poll exchange (see ExchangeGate). Returns true when `job` ran at once.
    bool submitExchange(bool needsSocket, ExchangeGate::Job job);
    std::size_t exchangesWaiting() const { return gate_.waiting(); }

    // A settings load: the next error report of a dynamic-DNS lookup is shown again.
    void settingsLoaded() { errorReportShown_ = false; }

    // get_ip of `host`; its error report goes to the operator (once per settings load, then a
    // line on the print area) and the text it gave is used.
    std::string resolveDdns(const std::string& host);

    // The one exchange of both the polls and the set command: picks the peer of `link` (Tcp or
    // Ddns) from `settings`, resolves a dynamic-DNS name, connects and sends `message`.
    // `expectReply` makes the next arrival count as the status reply. Returns true when the
    // message was handed to a connected socket.
    bool exchange(Link link, const StationSettings& settings, std::string_view message, bool expectReply);
    // The set command's exchange: the link's poll is held off from its start until `afterSend`
    // (the operator's message box about the sending) has returned, and started again however it
    // ends, also when Command5 had stopped it; `beforeConnect` runs first. `afterSend` gets
    // whether the frame was handed to a connected socket (which is also returned) and, when the
    // exchange failed with an error, its message (empty otherwise).
    using AfterSend = std::function<void(bool sent, const QString& failure)>;
    bool sendSetpoints(Link link, const StationSettings& settings, std::string_view frame,
                       const std::function<void()>& beforeConnect, const AfterSend& afterSend);

    // Handlers of the timers and of the socket; public so that the main window and tests can
    // drive them like the event loop does.
    void TMgetTCP_Timer();
    void TMgetDDNS_Timer();
    void Winsock2_DataArrival(int bytesWaiting);

private:
    void pollTick(Link link);
    void pollExchange(Link link);

    LinkHost& host_;
    PrintSink& print_;
    std::string statusRequest_;
    Resolver resolver_;
    Winsock2 Winsock2_;
    ClientLink link_;
    QTimer TMgetTCP_;
    QTimer TMgetDDNS_;
    std::uint8_t vReplyMode_ = 0;
    ExchangeGate gate_;
    bool errorReportShown_ = false;
};

}  // namespace txw
