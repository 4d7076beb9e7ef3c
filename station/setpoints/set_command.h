// The "SET" button (Command4): checks the operator's set-points, sends them to the transmitter
// over the link chosen in the settings (serial port, TCP peer or dynamic-DNS peer) and stores
// them as the next defaults.
#pragma once

#include "station/core/station_settings.h"
#include "station/net/link_choice.h"
#include "station/net/link_env.h"
#include "station/setpoints/setpoint_frame.h"

#include <QString>

#include <functional>
#include <string>

namespace txw {

class MSComm;
class NetworkLink;
class OperatorMessages;
class SettingsStore;

// Both serial and TCP switched on (a set bit in common), or nothing switched on: None.
Link chooseSetLink(const StationSettings& settings);

inline constexpr const char* kSendCompletedText = "Send Completed";
inline constexpr int kSetConnectPauseMs = 1000;

// "Set-points NOT sent: no connection to <host>:<port>"
QString notSentNoConnectionText(const std::string& host, const std::string& port);
// "Set-points NOT sent: serial port <device> is not open"
QString notSentSerialClosedText(const QString& device);

enum class SetResult {
    Refused,   // a check failed; its message was shown; nothing sent or stored
    Done,      // sent (or not, as its message said) and stored
    Deferred,  // a poll exchange or an earlier press holds the socket; runs when it ends
};

// What a carried-out press did, for whoever follows the station (the journal, the exporters).
struct SetReport {
    Link link = Link::None;
    SetpointInput before;  // the stored set-points before the press
    SetpointInput after;   // the set-points of the press
    bool sent = false;     // the frame went out on the chosen link
    QString message;       // the operator's message about the sending, as shown (empty when none)
};

// The set-points stored as the next defaults ("ON" selected when SETPOWER is 1).
SetpointInput storedSetpoints(const SettingsStore& store);

// A press whose exchange has to wait is kept by the network link and carried out later, in the
// order of the presses; the SetCommand must therefore live as long as the network link (the main
// window owns both).
class SetCommand {
public:
    // `env.holdThread` makes the pauses (after each serial byte, before a TCP connect).
    SetCommand(MSComm& serial, NetworkLink& net, SettingsStore& store, OperatorMessages& messages, LinkEnv env = {});

    // The "SET" button (Command4). `text4` is the pause after each serial byte, in milliseconds.
    // Everything is taken as it stands at the click, also for a press that has to wait.
    SetResult send(const SetpointInput& panel, const std::string& text4, const StationSettings& settings);

    // Called after every carried-out press (also one that had to wait).
    void setFinishedHandler(std::function<void(const SetReport&)> handler) { finished_ = std::move(handler); }

private:
    struct Press;
    using Show = std::function<void(const QString&)>;
    void carryOut(const Press& press);
    bool sendSerial(const Press& press, const Show& show);
    bool sendNetwork(const Press& press, const Show& show);
    void storeSetpoints(const SetpointInput& panel);

    MSComm& serial_;
    NetworkLink& net_;
    SettingsStore& store_;
    OperatorMessages& messages_;
    LinkEnv env_;
    std::function<void(const SetReport&)> finished_;
};

}  // namespace txw
