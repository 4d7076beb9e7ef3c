// The status polls and the handling of the peer's replies.
#include "station/net/network_link.h"

#include "station/net/print_sink.h"

#include <exception>
#include <utility>

namespace txw {

NetworkLink::NetworkLink(LinkHost& host, PrintSink& print, std::string statusRequest, LinkEnv env, Resolver resolver,
                         QObject* parent)
    : QObject(parent),
      host_(host),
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

void NetworkLink::togglePoll() {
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
        // Shown once per settings load: the next ticks would bring the same box up every 3 s
        // until the setting is mended. They leave one line on the print area instead.
        const QString report = QString::fromStdString(*found.errorReport);
        if (!errorReportShown_) {
            errorReportShown_ = true;
            host_.showErrorReport(report);
        } else {
            print_.printLine(report.section(QStringLiteral("\r\n"), 0, 0) + QStringLiteral(" (dynamic-DNS host ") +
                             QString::fromStdString(host) + QStringLiteral(")"));
        }
    }
    return found.address;
}

void NetworkLink::TMgetTCP_Timer() { pollTick(Link::Tcp); }

void NetworkLink::TMgetDDNS_Timer() { pollTick(Link::Ddns); }

// The timer is stopped for the length of the tick, so that ticks never overlap and the interval
// counts from the end of one; set commands that waited for the exchange run before it restarts.
void NetworkLink::pollTick(Link link) {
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

void NetworkLink::pollExchange(Link link) { exchange(link, host_.linkSettings(), statusRequest_, true); }

bool NetworkLink::exchange(Link link, const StationSettings& settings, std::string_view message, bool expectReply) {
    if (link == Link::Tcp) {
        link_.connectTo(settings.tcpHost, settings.tcpPort);
    } else {
        link_.connectTo(resolveDdns(settings.ddnsHost), settings.ddnsPort);
    }
    if (expectReply) expectStatusReply();
    return link_.sendMessage(message);
}

namespace {

// A poll timer stopped for the length of an exchange, started again however the exchange ends.
class PollHeldOff {
public:
    explicit PollHeldOff(QTimer& timer) : timer_(timer) { timer_.stop(); }
    ~PollHeldOff() { timer_.start(); }
    PollHeldOff(const PollHeldOff&) = delete;
    PollHeldOff& operator=(const PollHeldOff&) = delete;

private:
    QTimer& timer_;
};

}  // namespace

bool NetworkLink::sendSetpoints(Link link, const StationSettings& settings, std::string_view frame,
                                const std::function<void()>& beforeConnect, const AfterSend& afterSend) {
    PollHeldOff heldOff(pollTimer(link));
    bool sent = false;
    QString failure;
    try {
        if (beforeConnect) beforeConnect();
        sent = exchange(link, settings, frame, false);
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    }
    // The poll waits for the operator's box: no status reply lands while it is open.
    if (afterSend) afterSend(sent, failure);
    return sent;
}

void NetworkLink::Winsock2_DataArrival(int /*bytesWaiting*/) {
    const std::string text = Winsock2_.GetData();
    if (vReplyMode_ == kReplyExpected) {
        try {
            print_.printLine(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
            host_.statusReplyArrived(text);
        } catch (const std::exception& e) {
            // The steps already done stay done, and the reply is still expected.
            host_.messageBox(QString::fromStdString(e.what()), QString::fromLatin1(kMessageTitle));
            return;
        }
    }
    vReplyMode_ = 0;
}

}  // namespace txw
