// The station without its window: the readings, the working settings, both telemetry intakes
// (serial line and TCP polls), the watchdog, the set command and the status log. Everything that
// consumes readings (the main window, the journal, the history, the exporters) subscribes to its
// signals; none of them reaches into another.
#pragma once

#include <functional>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "station/core/operator_accounts.h"
#include "station/core/operator_session.h"
#include "station/core/serial_port.h"
#include "station/core/station_settings.h"
#include "station/core/subsystem_health.h"
#include "station/core/telemetry.h"
#include "station/core/tx_status.h"
#include "station/net/network_link.h"
#include "station/net/operator_messages.h"
#include "station/net/print_sink.h"
#include "station/setpoints/address_frame.h"
#include "station/setpoints/set_command.h"

namespace txw {

class SettingsStore;

// What the "Set &Address" command did. The window shows the refusal or the failure in its boxes.
struct AddressReport {
    std::string address;                    // the text the operator entered
    std::string previous;                   // the address the telemetry showed, when it showed one
    std::optional<AddressRefusal> refusal;  // the entry was refused; nothing written
    bool written = false;                   // the frame went out on the serial port
    QString failure;                        // why it did not, when it was not refused
};

class Station : public QObject, private PrintSink, private LinkHost {
    Q_OBJECT
public:
    // Reads the install constants and the log paths; nothing runs until startUp().
    explicit Station(SettingsStore& store, QObject* parent = nullptr);
    ~Station() override;

    // The window (or a test) that shows the operator's message boxes; without one they go to
    // the standard error stream and the station goes on at once.
    void setOperator(OperatorMessages* messages) { operator_ = messages; }

    // Start-up: no frame seen, the settings load, the watchdog, the no-data readings. A failing
    // step is skipped.
    void startUp();
    // The settings load (the first failing step ends it and throws StationError). The serial
    // port selection without a stored port is asked of `askPort` (the "&Setup" dialog).
    void loadSettings();
    void setPortDialog(std::function<void()> askPort) { askPort_ = std::move(askPort); }

    // The watchdog tick, the serial receive notification and the status-log write.
    void onWatchdogTick();
    void onSerialEvent();
    void writeStatusLog();

    // Puts readings in by hand (tests, benchmarks, a replay): setReadings as they are, leaving
    // the intake's flags alone; setFrameReadings as a frame from `from` brings them (it counts
    // for the watchdog, and a serial one makes the status log due). showStatus shows them as an
    // update from `source` and writes the status log when it is due.
    void setReadings(const TxStatus& status) { status_ = status; }
    void setFrameReadings(const TxStatus& status, UpdateSource from);
    void showStatus(UpdateSource source);

    // Commands. Where accounts exist, they act only for a logged-in operator whose role allows
    // them (the window asks for the login first); otherwise nothing is sent.
    SetResult sendSetpoints(const SetpointInput& panel, const std::string& pauseText);
    AddressReport writeAddress(const std::string& address);
    void togglePoll();
    // The watchdog held while a dialog runs ("&Setup").
    void holdWatchdog() { Timer1.stop(); }
    void resumeWatchdog() { Timer1.start(); }

    // A settings load has run at least once (also one that stopped at a failing step).
    bool settingsLoadAttempted() const { return loadAttempted_; }

    // The operator accounts and the operator session: who may do what now. Without any account
    // every action is allowed, as on a station that never had a login.
    OperatorAccounts& accounts() { return accounts_; }
    OperatorSession& session() { return session_; }

    const TxStatus& status() const { return status_; }
    const StationSettings& settings() const { return settings_; }
    bool linkAlive() const { return linkAlive_; }
    SettingsStore& store() { return store_; }
    // Where the subsystems that follow the station say that they failed and work again.
    SubsystemHealth& health() { return health_; }
    // Counters since start: frames decoded from both intakes, serial lines dropped.
    quint64 framesDecoded() const { return intake_.framesDecoded() + framesBeforeReset_ + tcpFrames_; }
    quint64 linesDropped() const { return intake_.linesDropped() + droppedBeforeReset_; }
    // The status log and the message log, as the last settings load found them.
    const QString& statusLogPath() const { return statusLogPath_; }
    const QString& messageLogPath() const { return messageLogPath_; }

    MSComm& comm() { return MSComm1; }
    QTimer& timer1() { return Timer1; }
    NetworkLink& network() { return *network_; }

signals:
    // After every frame, reply or watchdog tick that shows readings: the readings and where
    // they came from. Each subscriber makes of them what it shows (the window: computeStatusView).
    void statusUpdated(const txw::TxStatus& status, txw::UpdateSource source);
    // Telemetry came or went (on a change only).
    void linkChanged(bool alive);
    // Every watchdog tick, after its status update: whether a frame arrived since the last one.
    void watchdogTicked(bool alive);
    void serialPortLost(const QString& reason);
    void serialPortRestored();
    // The settings load could not open the stored serial port: the device it tried, and why.
    void serialOpenFailed(const QString& device, const QString& reason);
    // The print area.
    void pageCleared();
    void linePrinted(const QString& line);
    // A settings load finished (the window refreshes its set-point panel and caption).
    void settingsLoaded();
    void setFinished(const txw::SetReport& report);
    void addressWritten(const txw::AddressReport& report);

private:
    // LinkHost / PrintSink: what the network link and the set command see of the station.
    StationSettings linkSettings() const override { return settings_; }
    void statusReplyArrived(const std::string& text) override;
    void showErrorReport(const QString& report) override;
    void messageBox(const QString& text, const QString& title) override;
    void newPage() override;
    void printLine(const QString& line) override;

    void onSerialLost(const QString& reason);
    void tryReopenLostPort();

    SettingsStore& store_;
    SubsystemHealth health_;
    OperatorMessages* operator_ = nullptr;
    std::function<void()> askPort_;

    TxStatus status_;
    StationSettings settings_;
    TelemetryIntake intake_;
    quint64 droppedBeforeReset_ = 0;
    quint64 framesBeforeReset_ = 0;
    quint64 tcpFrames_ = 0;
    QString statusLogPath_;
    QString messageLogPath_;
    bool serialLost_ = false;
    bool linkAlive_ = false;

    MSComm MSComm1;
    QTimer Timer1;
    bool loadAttempted_ = false;
    OperatorAccounts accounts_;
    OperatorSession session_;
    std::unique_ptr<NetworkLink> network_;
    std::unique_ptr<SetCommand> setCommand_;
    // The intake's flags: a frame arrived since the last watchdog tick; a serial frame arrived
    // and the status log is due.
    bool frameSeen_ = false;
    bool logPending_ = false;
};

}  // namespace txw
