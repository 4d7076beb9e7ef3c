// The window-less station: intakes, watchdog, settings load, set command and status log.
#include "station/live/station.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <iostream>

#include "station/core/display_rules.h"
#include "station/core/setting_entries.h"
#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/status_log.h"
#include "station/net/status_reply.h"
#include "station/setpoints/install_constants.h"
#include "station/setpoints/status_request.h"

Q_LOGGING_CATEGORY(lcStation, "txwatch.station")

namespace txw {
namespace {

constexpr int kWatchdogMs = 5000;

}  // namespace

Station::Station(SettingsStore& store, QObject* parent)
    : QObject(parent),
      store_(store),
      MSComm1([&store](int n) { return devicePathFromSettings(store, n); }, this),
      accounts_(store),
      session_([this] { return accounts_.any(); }) {
    session_.setIdleMinutes(sessionMinutesSetting(store_));
    // Precise: the coarse timer lets a 5 s tick come up to 5 % early or late.
    Timer1.setTimerType(Qt::PreciseTimer);
    Timer1.setInterval(kWatchdogMs);
    connect(&Timer1, &QTimer::timeout, this, &Station::onWatchdogTick);
    connect(&MSComm1, &MSComm::OnComm, this, &Station::onSerialEvent);
    connect(&MSComm1, &MSComm::deviceLost, this, &Station::onSerialLost);
    statusLogPath_ = txw::statusLogPath(store_);
    messageLogPath_ = txw::messageLogPath(store_);
    LinkHost& host = *this;
    PrintSink& print = *this;
    network_ = std::make_unique<NetworkLink>(host, print, statusRequest(readInstallConstants(store_, std::cerr)));
    setCommand_ = std::make_unique<SetCommand>(MSComm1, *network_, store_, host);
    setCommand_->setFinishedHandler([this](const SetReport& report) { emit setFinished(report); });
}

// The status log's temporary (the previous record's file, kept for the next frame) goes with
// the station.
Station::~Station() { txw::removeStatusLogTemporary(); }

// --- start-up and the settings load ---------------------------------------------------------

void Station::startUp() {
    const auto step = [](const char* what, auto&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            // Start-up skips a failing step and goes on; a failed open shows as no telemetry.
            qCWarning(lcStation, "start-up step skipped (%s): %s", what, e.what());
        }
    };
    step("readings", [&] { frameSeen_ = false; });
    step("settings load", [&] { loadSettings(); });
    step("watchdog", [&] { Timer1.start(); });
    step("no-data readings", [&] { subBlankStatus(status_); });
}

void Station::loadSettings() {
    loadAttempted_ = true;
    session_.setIdleMinutes(sessionMinutesSetting(store_));
    settings_.serialSwitch = convertSwitch(readSetting(store_, "CommON"));
    settings_.tcpSwitch = convertSwitch(readSetting(store_, "TCPON"));
    settings_.ddnsSwitch = convertSwitch(readSetting(store_, "DDNSON"));
    settings_.tcpHost = readSetting(store_, "IP");
    settings_.tcpPort = readSetting(store_, "PORT");
    settings_.ddnsHost = readSetting(store_, "DDNS_URL");
    settings_.ddnsPort = readSetting(store_, "DDNS_PORT");
    const std::string storedPort = readSetting(store_, "Comm Port");
    settings_.serialPortText = convertCommPortText(storedPort);
    statusLogPath_ = txw::statusLogPath(store_);
    messageLogPath_ = txw::messageLogPath(store_);
    network_->settingsLoaded();

    if (settings_.serialLineOn()) {
        if (!storedPort.empty()) {
            if (MSComm1.PortOpen()) MSComm1.setPortOpen(false);
            MSComm1.setCommPort(commPortNumber(storedPort));
            serialLost_ = false;
            try {
                MSComm1.setPortOpen(true);
            } catch (const StationError& e) {
                // An adapter not plugged in yet (a station that starts with the desktop): the
                // watchdog opens it quietly once it appears, as after an unplug. The load still
                // stops here, as it always has.
                if (e.number() == kErrInvalidPortNumber) serialLost_ = true;
                emit serialOpenFailed(
                    MSComm1.devicePath(),
                    QStringLiteral("error %1: %2").arg(e.number()).arg(QString::fromStdString(e.description())));
                throw;
            }
        } else if (askPort_) {
            askPort_();  // the dialog opens the port itself on "OK"
        }
    }
    if (settings_.tcpPollOn()) network_->startTcpPoll();
    if (settings_.ddnsPollOn()) network_->startDdnsPoll();

    settings_.vSetPower = convertSetPower(readSetting(store_, "SETPOWER"));
    emit settingsLoaded();
}

// --- telemetry, display and watchdog --------------------------------------------------------

void Station::onSerialEvent() {
    try {
        const int event = MSComm1.CommEvent();
        const std::string chunk = event == kCommEventReceive ? MSComm1.Input() : std::string();
        if (intake_.onComm(event, chunk, status_)) {
            frameSeen_ = true;
            logPending_ = true;
            showStatus(UpdateSource::Serial);
        }
    } catch (const std::exception& e) {
        // The intake skips a failing step; the next frame is shown as usual.
        qCWarning(lcStation, "serial intake step skipped: %s", e.what());
    }
}

void Station::statusReplyArrived(const std::string& text) {
    ++tcpFrames_;
    frameSeen_ = true;
    takeStatusReply(text, status_, messageLogPath_, [this] { showStatus(UpdateSource::Tcp); });
}

void Station::setFrameReadings(const TxStatus& status, UpdateSource from) {
    status_ = status;
    frameSeen_ = true;
    if (from == UpdateSource::Serial) logPending_ = true;
}

void Station::showStatus(UpdateSource source) {
    emit statusUpdated(status_, source);
    if (logPending_) {
        logPending_ = false;
        writeStatusLog();
    }
}

void Station::writeStatusLog() {
    // A log that cannot be written is given up (said once by the log itself, and once when it is
    // written again); the next frame tries again.
    txw::writeStatusLog(statusLogPath_, formatStatusLog(status_, frameSeen_, statusLogTime()));
}

void Station::onWatchdogTick() {
    Timer1.stop();
    try {
        tryReopenLostPort();
        if (!frameSeen_) subBlankStatus(status_);
        showStatus(UpdateSource::Watchdog);
        const bool alive = frameSeen_;
        emit watchdogTicked(alive);
        if (alive != linkAlive_) {
            linkAlive_ = alive;
            emit linkChanged(alive);
        }
    } catch (const std::exception& e) {
        // The watchdog must keep ticking whatever one display step does.
        qCWarning(lcStation, "watchdog step skipped: %s", e.what());
    }
    Timer1.start();
    frameSeen_ = false;
}

void Station::onSerialLost(const QString& reason) {
    // The port is already closed; the watchdog blanks the readings and reopens it quietly.
    serialLost_ = true;
    // A frame cut off by the loss would be glued to the first frame of the line that comes back.
    framesBeforeReset_ += intake_.framesDecoded();
    droppedBeforeReset_ += intake_.linesDropped();
    intake_ = TelemetryIntake{};
    emit serialPortLost(reason);
}

void Station::tryReopenLostPort() {
    if (!serialLost_ || !settings_.serialLineOn() || MSComm1.PortOpen()) return;
    try {
        MSComm1.setPortOpen(true);
        serialLost_ = false;
        emit serialPortRestored();
    } catch (const StationError&) {
        // Still gone; the next tick tries again.
    }
}

// --- commands -------------------------------------------------------------------------------

// Whoever asks (the window has already asked the operator), nothing goes out for an operator the
// session does not allow: the window's guard is not the only road to the line.
SetResult Station::sendSetpoints(const SetpointInput& panel, const std::string& pauseText) {
    if (session_.check(OperatorAction::Set) != Access::Allowed) {
        printLine(QStringLiteral("Set-points NOT sent: no operator with the control role is logged in"));
        return SetResult::Refused;
    }
    return setCommand_->send(panel, pauseText, settings_);
}

AddressReport Station::writeAddress(const std::string& address) {
    AddressReport report;
    report.address = address;
    // The telemetry carries the transmitter's address as its identifier; blanked, or with no
    // valid identifier since, it shows none.
    if (status_.raw.valid && status_.raw.idValid) report.previous = status_.idText;
    const auto result = buildAddressFrame(address);
    if (const auto* refusal = std::get_if<AddressRefusal>(&result)) {
        report.refusal = *refusal;
    } else if (session_.check(OperatorAction::SetAddress) != Access::Allowed) {
        report.failure = QStringLiteral("no operator with the control role is logged in");
    } else {
        try {
            MSComm1.Output(std::get<std::string>(result));
            report.written = true;
        } catch (const StationError& e) {
            report.failure = QString::fromStdString(e.description());
        }
    }
    emit addressWritten(report);
    return report;
}

void Station::togglePoll() { network_->togglePoll(); }

// --- operator messages and the print area ---------------------------------------------------

void Station::messageBox(const QString& text, const QString& title) {
    if (operator_) {
        operator_->messageBox(text, title);
    } else {
        std::cerr << title.toStdString() << ": " << text.toStdString() << '\n';
    }
}

void Station::showErrorReport(const QString& report) { messageBox(report, kMessageTitle); }

void Station::newPage() { emit pageCleared(); }

void Station::printLine(const QString& line) { emit linePrinted(line); }

}  // namespace txw
