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
#include "station/shell/form_builder.h"

class QAction;

namespace txw {

class Form1 : public QWidget {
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
    void subShowStatus();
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

    // Print area: the window's own surface as a page of text lines.
    void newPage();
    void printLine(const QString& line);
    const QStringList& printedLines() const { return printed_; }

    // What the window hands to the parts wired around it (dialogs, network link).
    std::function<void()> showSettingsDialogForLoad;  // the load's own use of the settings dialog
    std::function<void()> runSettingsDialog;          // "&Setup": load, fill, show modally
    std::function<bool()> runLoginDialog;             // "FM Set": true on a successful login
    std::function<void()> onStartTcpPoll;             // the load starts the TCP poll timer
    std::function<void()> onStartDdnsPoll;            // and the dynamic-DNS one

    TxStatus& status() { return status_; }
    StationSettings& settings() { return settings_; }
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
    void showError(const QString& text, const QString& title);

    SettingsStore& store_;
    FormWidgets widgets_;
    QString baseCaption_;

    TxStatus status_;
    StationSettings settings_;
    TelemetryIntake intake_;
    QString statusLogPath_;
    bool serialLost_ = false;

    MSComm MSComm1;
    QTimer Timer1;
    QSystemTrayIcon TrayIcon1;
    QMenu mnuTrayTop;
    std::array<QAction*, 6> mnutray{};
    QIcon imgPic, imgAltPic;

    std::array<ctlhost::ControlWidget*, 11> panels_{};  // SegPanel1..10 by number
    QStringList printed_;
};

}  // namespace txw
