// The status polls and the handling of the peer's replies.
#include "station/net/network_link.h"

#include "station/net/print_sink.h"
#include "station/net/status_reply.h"

#include <exception>
#include <utility>

namespace txw {

NetworkLink::NetworkLink(StationHooks& hooks, PrintSink& print, std::string statusRequest,
                         LinkEnv env, Resolver resolver, QObject* parent)
    : QObject(parent),
      hooks_(hooks),
      print_(print),
      statusRequest_(std::move(statusRequest)),
      resolver_(std::move(resolver)),
      link_(Winsock2_, print, std::move(env)) {
    TMgetTCP_.setInterval(kTcpPollIntervalMs);
    TMgetDDNS_.setInterval(kDdnsPollIntervalMs);
    connect(&TMgetTCP_, &QTimer::timeout, this, &NetworkLink::TMgetTCP_Timer);
    connect(&TMgetDDNS_, &QTimer::timeout, this, &NetworkLink::TMgetDDNS_Timer);
    connect(&Winsock2_, &Winsock2::DataArrival, this, &NetworkLink::Winsock2_DataArrival);
}

void NetworkLink::command5Click() {
    if (TMgetTCP_.isActive()) {
        TMgetTCP_.stop();
    } else {
        TMgetTCP_.start();
    }
}

bool NetworkLink::submitExchange(bool needsSocket, ExchangeGate::Job job) {
    return gate_.submit(needsSocket, std::move(job));
}

std::string NetworkLink::resolveDdns(const std::string& host) {
    GetIpResult found = resolver_(host);
    if (found.errorReport) {
        hooks_.showErrorReport(QString::fromStdString(*found.errorReport));
    }
    return found.address;
}

void NetworkLink::TMgetTCP_Timer() {
    pollTick(PollLink::Tcp);
}

void NetworkLink::TMgetDDNS_Timer() {
    pollTick(PollLink::Ddns);
}

// The timer is stopped for the length of the tick, so that ticks never overlap and the interval
// counts from the end of one; set commands that waited for the exchange run before it restarts.
void NetworkLink::pollTick(PollLink link) {
    QTimer& timer = pollTimer(link);
    timer.stop();
    gate_.beginPoll(link);
    try {
        pollExchange(link);
    } catch (const std::exception& e) {
        // A poll has no operator of its own to tell; the line stays on the print area.
        print_.printLine(QString::fromStdString(e.what()));
    }
    gate_.endPoll(link);
    timer.start();
}

void NetworkLink::pollExchange(PollLink link) {
    // A copy: the settings dialog may replace them while the exchange lets messages run.
    const StationSettings settings = hooks_.settings();
    if (link == PollLink::Tcp) {
        link_.subConnect(settings.vIP, settings.vPort);
    } else {
        link_.subConnect(resolveDdns(settings.vDDNSURL), settings.vDDNSPORT);
    }
    expectStatusReply();
    link_.subSendText(statusRequest_);
}

void NetworkLink::Winsock2_DataArrival(int /*bytesWaiting*/) {
    const std::string text = Winsock2_.GetData();
    if (vReplyMode_ == kReplyExpected) {
        try {
            handleStatusReply(text);
        } catch (const std::exception& e) {
            // The steps already done stay done, and the reply is still expected.
            hooks_.messageBox(QString::fromStdString(e.what()), QString::fromLatin1(kMessageTitle));
            return;
        }
    }
    vReplyMode_ = 0;
}

void NetworkLink::handleStatusReply(const std::string& text) {
    print_.printLine(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    TxStatus& status = hooks_.status();
    decodeStatusReply(text, status);
    status.vFrameSeen = true;
    hooks_.subShowStatus();
    hooks_.appendMessageLog(text);
}

}  // namespace txw
