// The set command of the main window.
#include "station/setpoints/set_command.h"

#include "station/core/numtext.h"
#include "station/core/serial_port.h"
#include "station/core/settings_store.h"
#include "station/core/station_settings.h"
#include "station/net/network_link.h"
#include "station/net/operator_messages.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <variant>

namespace txw {

// Everything a press needs, as it stood at the click.
struct SetCommand::Press {
    SetpointInput panel;
    std::string serialFrame;
    SetLink link = SetLink::None;
    int pauseMs = 0;
    StationSettings settings;
};

namespace {

int pauseOfText(const std::string& text) {
    const double ms = roundHalfEven(numberOfText(text));
    return static_cast<int>(std::clamp(ms, 0.0, double(std::numeric_limits<int>::max())));
}

QString title() {
    return QString::fromLatin1(kMessageTitle);
}

// The set command reports its own failures; none may reach the event loop that ran it.
template <typename Step>
void reportingFailures(OperatorMessages& messages, Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        messages.messageBox(QString::fromStdString(e.what()), title());
    }
}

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

SetLink chooseSetLink(const StationSettings& settings) {
    if ((settings.vCommON & settings.vTCPON) != 0) {
        return SetLink::None;
    }
    if (settings.vCommON != 0) {
        return SetLink::Serial;
    }
    if (settings.vTCPON != 0) {
        return SetLink::Tcp;
    }
    return settings.vDDNSON != 0 ? SetLink::Ddns : SetLink::None;
}

QString notSentNoConnectionText(const std::string& host, const std::string& port) {
    return QStringLiteral("Set-points NOT sent: no connection to %1:%2")
        .arg(QString::fromStdString(host), QString::fromStdString(port));
}

QString notSentSerialClosedText(const QString& device) {
    return QStringLiteral("Set-points NOT sent: serial port %1 is not open").arg(device);
}

SetCommand::SetCommand(MSComm& serial, NetworkLink& net, SettingsStore& store,
                       OperatorMessages& messages, LinkEnv env)
    : serial_(serial), net_(net), store_(store), messages_(messages), env_(std::move(env)) {}

SetResult SetCommand::command4Click(const SetpointInput& panel, const std::string& text4,
                                    const StationSettings& settings) {
    auto built = buildSetpointFrame(panel);
    if (const auto* refusal = std::get_if<SetpointRefusal>(&built)) {
        messages_.messageBox(QString::fromStdString(refusal->message), title());
        return SetResult::Refused;
    }
    Press press{panel, std::get<std::string>(built), chooseSetLink(settings), pauseOfText(text4),
                settings};
    const bool needsSocket = press.link == SetLink::Tcp || press.link == SetLink::Ddns;
    const bool ranNow = net_.submitExchange(needsSocket, [this, press] { carryOut(press); });
    return ranNow ? SetResult::Done : SetResult::Deferred;
}

void SetCommand::carryOut(const Press& press) {
    reportingFailures(messages_, [&] {
        if (press.link == SetLink::Serial) {
            sendSerial(press);
        } else if (press.link != SetLink::None) {
            sendNetwork(press);
        }
    });
    reportingFailures(messages_, [&] { storeSetpoints(press.panel); });
}

void SetCommand::sendSerial(const Press& press) {
    if (!serial_.PortOpen()) {
        messages_.messageBox(notSentSerialClosedText(serial_.devicePath()), title());
        return;
    }
    for (const char& byte : press.serialFrame) {
        serial_.Output(std::string_view(&byte, 1));
        env_.holdThread(press.pauseMs);
    }
}

void SetCommand::sendNetwork(const Press& press) {
    const bool tcp = press.link == SetLink::Tcp;
    const StationSettings& settings = press.settings;
    const std::string& name = tcp ? settings.vIP : settings.vDDNSURL;
    const std::string& port = tcp ? settings.vPort : settings.vDDNSPORT;
    // Restarted at the end also when Command5 had stopped it.
    PollHeldOff heldOff(net_.pollTimer(tcp ? PollLink::Tcp : PollLink::Ddns));
    env_.holdThread(kSetConnectPauseMs);
    ClientLink& link = net_.clientLink();
    link.subConnect(tcp ? name : net_.resolveDdns(name), port);
    const bool sent = link.subSendText(networkSetpointFrame(press.serialFrame));
    messages_.messageBox(sent ? QString::fromLatin1(kSendCompletedText)
                              : notSentNoConnectionText(name, port),
                         title());
}

void SetCommand::storeSetpoints(const SetpointInput& panel) {
    const QString section = QString::fromLatin1(kSettingSection.data(),
                                                static_cast<qsizetype>(kSettingSection.size()));
    store_.write(section, QStringLiteral("SETPOWER"), panel.option == 0 ? QStringLiteral("1")
                                                                        : QStringLiteral("0"));
    store_.write(section, QStringLiteral("SETFREQ"), QString::fromStdString(panel.freq));
    store_.write(section, QStringLiteral("SETPOWERT"), QString::fromStdString(panel.forward));
    store_.write(section, QStringLiteral("SETREFLECTT"), QString::fromStdString(panel.reflect));
    store_.write(section, QStringLiteral("SETTEMPT"), QString::fromStdString(panel.temp));
}

}  // namespace txw
