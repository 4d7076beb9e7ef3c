// The set command of the main window.
#include "station/setpoints/set_command.h"

#include "station/core/numtext.h"
#include "station/core/serial_port.h"
#include "station/core/setting_entries.h"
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
    // The checked 9-byte serial frame; a network press derives its own frame from it at sending
    // time.
    std::string serialFrame;
    Link link = Link::None;
    int pauseMs = 0;
    StationSettings settings;
};

namespace {

// Clamping comes before the cast because converting a double outside the int range is undefined.
// "2.5" becomes 2 (a tie goes to the even number) and "-5" becomes 0, so no negative pause reaches
// holdThread.
int pauseOfText(const std::string& text) {
    const double ms = roundHalfEven(numberOfText(text));
    return static_cast<int>(std::clamp(ms, 0.0, double(std::numeric_limits<int>::max())));
}

QString title() { return QString::fromLatin1(kMessageTitle); }

// The set command reports its own failures; none may reach the event loop that ran it.
template <typename Step>
void reportingFailures(OperatorMessages& messages, Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        messages.messageBox(QString::fromStdString(e.what()), title());
    }
}

}  // namespace

// The first test is bitwise: switches 1 and 1 share a bit and give None, while 1 and 2 share none
// and fall through to Serial. Dynamic DNS gets its turn only when both other switches are 0.
Link chooseSetLink(const StationSettings& settings) {
    if ((settings.serialSwitch & settings.tcpSwitch) != 0) {
        return Link::None;
    }
    if (settings.serialSwitch != 0) {
        return Link::Serial;
    }
    if (settings.tcpSwitch != 0) {
        return Link::Tcp;
    }
    return settings.ddnsSwitch != 0 ? Link::Ddns : Link::None;
}

QString notSentNoConnectionText(const std::string& host, const std::string& port) {
    // Both values go into a single arg call, so a "%2" inside the host text is not itself replaced
    // by the port.
    return QStringLiteral("Set-points NOT sent: no connection to %1:%2")
        .arg(QString::fromStdString(host), QString::fromStdString(port));
}

QString notSentSerialClosedText(const QString& device) {
    return QStringLiteral("Set-points NOT sent: serial port %1 is not open").arg(device);
}

SetCommand::SetCommand(MSComm& serial, NetworkLink& net, SettingsStore& store, OperatorMessages& messages, LinkEnv env)
    : serial_(serial), net_(net), store_(store), messages_(messages), env_(std::move(env)) {}

SetResult SetCommand::send(const SetpointInput& panel, const std::string& text4, const StationSettings& settings) {
    // The frame is built before anything is queued, so a refused press never reaches carryOut,
    // which does both the sending and the storing.
    auto built = buildSetpointFrame(panel);
    if (const auto* refusal = std::get_if<SetpointRefusal>(&built)) {
        messages_.messageBox(QString::fromStdString(refusal->message), title());
        return SetResult::Refused;
    }
    Press press{panel, std::get<std::string>(built), chooseSetLink(settings), pauseOfText(text4), settings};
    const bool needsSocket = press.link == Link::Tcp || press.link == Link::Ddns;
    // The lambda holds its own copy of the press because it may run long after send has returned;
    // later edits to the panel or settings do not touch it. It also holds `this`, hence the
    // lifetime rule on the class.
    const bool ranNow = net_.submitExchange(needsSocket, [this, press] { carryOut(press); });
    return ranNow ? SetResult::Done : SetResult::Deferred;
}

void SetCommand::carryOut(const Press& press) {
    SetReport report;
    report.link = press.link;
    report.after = press.panel;
    // Must run before storeSetpoints overwrites these keys. If the read throws, `before` keeps its
    // defaults (option -1, empty texts) and the press still goes on.
    reportingFailures(messages_, [&] { report.before = storedSetpoints(store_); });
    const auto show = [&](const QString& text) {
        report.message = text;
        messages_.messageBox(text, title());
    };
    try {
        // With Link::None neither branch runs: no message is shown, `sent` stays false, and the
        // set-points are still stored below.
        if (press.link == Link::Serial) {
            report.sent = sendSerial(press, show);
        } else if (press.link != Link::None) {
            report.sent = sendNetwork(press, show);
        }
    } catch (const std::exception& e) {
        // The assignment to `sent` was never reached, so the report says not sent and carries the
        // exception's text as its message.
        show(QString::fromStdString(e.what()));
    }
    // Storing does not depend on the sending: values that failed to go out still become the next
    // defaults.
    reportingFailures(messages_, [&] { storeSetpoints(press.panel); });
    if (finished_) finished_(report);
}

bool SetCommand::sendSerial(const Press& press, const Show& show) {
    if (!serial_.PortOpen()) {
        show(notSentSerialClosedText(serial_.devicePath()));
        return false;
    }
    // The pause follows the last byte too: nine bytes at 20 ms ask for 180 ms of holding in all.
    // True means that each byte was handed to Output, not that the transmitter answered.
    for (const char& byte : press.serialFrame) {
        serial_.Output(std::string_view(&byte, 1));
        env_.holdThread(press.pauseMs);
    }
    return true;
}

bool SetCommand::sendNetwork(const Press& press, const Show& show) {
    // Anything but Tcp is treated as dynamic DNS here; carryOut has already kept Serial and None
    // away.
    const bool tcp = press.link == Link::Tcp;
    const StationSettings& settings = press.settings;
    const std::string& name = tcp ? settings.tcpHost : settings.ddnsHost;
    const std::string& port = tcp ? settings.tcpPort : settings.ddnsPort;
    // The callbacks capture locals by reference, so they may only be called before sendSetpoints
    // returns.
    return net_.sendSetpoints(
        press.link, settings, networkSetpointFrame(press.serialFrame), [this] { env_.holdThread(kSetConnectPauseMs); },
        [&](bool sent, const QString& failure) {
            // A failure text takes precedence over the `sent` flag; the no-connection message is
            // used only when there is no such text.
            if (!failure.isEmpty()) {
                show(failure);
            } else {
                show(sent ? QString::fromLatin1(kSendCompletedText) : notSentNoConnectionText(name, port));
            }
        });
}

SetpointInput storedSetpoints(const SettingsStore& store) {
    SetpointInput in;
    // The stored value and the option index run opposite ways: SETPOWER 1 is option 0 (ON), and
    // everything else is option 1 (OFF), so -1 is never returned.
    in.option = convertSetPower(readSetting(store, "SETPOWER")) == 1 ? 0 : 1;
    in.freq = readSetting(store, "SETFREQ");
    in.forward = readSetting(store, "SETPOWERT");
    in.reflect = readSetting(store, "SETREFLECTT");
    in.temp = readSetting(store, "SETTEMPT");
    return in;
}

void SetCommand::storeSetpoints(const SetpointInput& panel) {
    // Inverse of the mapping in storedSetpoints. The option is 0 or 1 here, since
    // buildSetpointFrame refuses others. The texts below are stored as typed, not as rounded for
    // the frame.
    writeSetting(store_, "SETPOWER", panel.option == 0 ? "1" : "0");
    writeSetting(store_, "SETFREQ", panel.freq);
    writeSetting(store_, "SETPOWERT", panel.forward);
    writeSetting(store_, "SETREFLECTT", panel.reflect);
    writeSetting(store_, "SETTEMPT", panel.temp);
}

}  // namespace txw
