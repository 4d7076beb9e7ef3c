// The station's main window: its readouts, lamps and set-point panel from the stored
// layout, the serial port, the timers and the tray icon. Start-up, the settings load,
// the serial intake, the status display and the watchdog meet here; the rules they apply
// are plain functions of station/core.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "station/core/serial_port.h"
#include "station/core/settings_store.h"
#include "station/core/station_settings.h"
#include "station/core/telemetry.h"
#include "station/core/tx_status.h"
#include "station/net/network_link.h"
#include "station/net/print_sink.h"
#include "station/setpoints/set_command.h"
#include "station/shell/form_builder.h"

class QAction;

namespace txw {

class Form1 : public QWidget, public PrintSink, public StationHooks {
    Q_OBJECT
public:
    // Loads the control libraries and builds the window from its stored layout.
    // Throws StationError when a control library or the layout cannot be loaded.
    explicit Form1(SettingsStore& store, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence: tray icon, to the notification area, settings load,
    // watchdog, no-data readings. A failing step is skipped.
    void startUp();

    void subLoadSettings();   // the first failing step ends the load (throws)
    void subShowStatus() override;
    void subShowLinkState();
    void subWriteStatusLog();
    void onTimer1();          // the watchdog tick
    void onComm();            // the serial port's receive notification

    // Tray menu commands, by item.
    void showParameter();     // 0 "Show &Parameter"
    void setupCommand();      // 1 "&Setup"
    void fmSetCommand();      // 2 "FM Set"
    void setAddressCommand(); // 3 "Set &Address" (the hidden Command2)
    void exitCommand();       // 5 "&Exit"

    // Raises the window the way "Show &Parameter" does, when it is minimised.
    void raiseWindow();
    bool isInTray() const;

    void command4Click();     // "SET"
    void command5Click();     // switches the TCP poll on and off

    // Print area: the window's own surface as a page of text lines.
    void newPage() override;
    void printLine(const QString& line) override;
    const QStringList& printedLines() const { return printed_; }

    // StationHooks: what the network link and the set command need of the window.
    TxStatus& status() override { return status_; }
    const StationSettings& settings() override { return settings_; }
    void appendMessageLog(std::string_view text) override;
    void showErrorReport(const QString& report) override;
    void messageBox(const QString& text, const QString& title) override;

    NetworkLink& network() { return *network_; }
    const FormWidgets& widgets() const { return widgets_; }
    MSComm& comm() { return MSComm1; }
    QTimer& timer1() { return Timer1; }
    QSystemTrayIcon& trayIcon() { return TrayIcon1; }
    QMenu& trayMenu() { return mnuTrayTop; }
    QAction* trayItem(int index) const { return mnutray.at(static_cast<std::size_t>(index)); }
    SettingsStore& store() { return store_; }
    QString baseCaption() const { return baseCaption_; }

signals:
    void statusShown();   // after every subShowStatus, for observers such as tests

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTray();
    void setPanel(int index, const std::string& text);
    void setPanelColor(int index, int color);
    void setLamp(const QString& name, bool lit);
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void onSerialLost(const QString& reason);
    void tryReopenLostPort();
    void runSettingsDialog(bool filled);
    SetpointInput setpointPanel() const;

    SettingsStore& store_;
    FormWidgets widgets_;
    QString baseCaption_;

    TxStatus status_;
    StationSettings settings_;
    TelemetryIntake intake_;
    QString statusLogPath_;
    QString messageLogPath_;
    bool serialLost_ = false;

    MSComm MSComm1;
    QTimer Timer1;
    QSystemTrayIcon TrayIcon1;
    QMenu mnuTrayTop;
    std::array<QAction*, 6> mnutray{};
    QIcon imgPic, imgAltPic;
    std::unique_ptr<NetworkLink> network_;
    std::unique_ptr<SetCommand> setCommand_;

    std::array<ctlhost::ControlWidget*, 11> panels_{};  // SegPanel1..10 by number
    QStringList printed_;
};

}  // namespace txw
