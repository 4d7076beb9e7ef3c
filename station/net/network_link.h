// The station's network link: the socket Winsock2 with its client exchange, the two status polls
// TMgetTCP (fixed address) and TMgetDDNS (dynamic-DNS name), and the handling of the replies,
// which are shown like serial telemetry and appended to the message log.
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

// What the network link needs of the main window.
class StationHooks : public OperatorMessages {
public:
    virtual TxStatus& status() = 0;                 // the main window's readings
    virtual const StationSettings& settings() = 0;  // vIP, vPort, vDDNSURL, vDDNSPORT
    virtual void subShowStatus() = 0;
    // Appends one line to the message log; throws StationError on failure.
    virtual void appendMessageLog(std::string_view text) = 0;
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
    NetworkLink(StationHooks& hooks, PrintSink& print, std::string statusRequest,
                LinkEnv env = {}, Resolver resolver = get_ip, QObject* parent = nullptr);

    Winsock2& winsock() { return Winsock2_; }
    ClientLink& clientLink() { return link_; }
    QTimer& TMgetTCP() { return TMgetTCP_; }
    QTimer& TMgetDDNS() { return TMgetDDNS_; }
    QTimer& pollTimer(PollLink link) { return link == PollLink::Tcp ? TMgetTCP_ : TMgetDDNS_; }

    // 2 while a status reply is expected, otherwise 0.
    std::uint8_t vReplyMode() const { return vReplyMode_; }
    // The next arrival counts as the status reply (the polls do this right before they send).
    void expectStatusReply() { vReplyMode_ = kReplyExpected; }

    // The settings load starts the polls; only Command5 ever stops one for good.
    void startTcpPoll() { TMgetTCP_.start(); }
    void startDdnsPoll() { TMgetDDNS_.start(); }
    // Click on Command5: stops TMgetTCP when it runs, starts it otherwise.
    void command5Click();

    bool pollInProgress(PollLink link) const { return gate_.pollInProgress(link); }
    // The set command's exchanges go through here so that they never share the socket with a
    // running poll exchange (see ExchangeGate). Returns true when `job` ran at once.
    bool submitExchange(bool needsSocket, ExchangeGate::Job job);
    std::size_t exchangesWaiting() const { return gate_.waiting(); }

    // get_ip of `host`; its error report goes to the operator and the text it gave is used.
    std::string resolveDdns(const std::string& host);

    // Handlers of the timers and of the socket; public so that the main window and tests can
    // drive them like the event loop does.
    void TMgetTCP_Timer();
    void TMgetDDNS_Timer();
    void Winsock2_DataArrival(int bytesWaiting);

private:
    void pollTick(PollLink link);
    void pollExchange(PollLink link);
    void handleStatusReply(const std::string& text);

    StationHooks& hooks_;
    PrintSink& print_;
    std::string statusRequest_;
    Resolver resolver_;
    Winsock2 Winsock2_;
    ClientLink link_;
    QTimer TMgetTCP_;
    QTimer TMgetDDNS_;
    std::uint8_t vReplyMode_ = 0;
    ExchangeGate gate_;
};

}  // namespace txw
