// The station's main window: its readouts, lamps and set-point panel from the stored layout,
// the print area and the tray icon. It shows what the Station tells it and hands it the
// operator's commands; it owns none of the station's state.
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

#include "station/live/station.h"
#include "station/setpoints/set_confirmation.h"
#include "station/shell/form_builder.h"
#include "station/shell/station_ui.h"

class QAction;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace txw {

class OperatorGuard;

// The main window is a view of a Station: it applies each status update to its controls,
// shows the station's messages and print area, and forwards its buttons and menu items.
class Form1 : public QWidget, public OperatorMessages, public StationUi {
    Q_OBJECT
public:
    // Loads the control libraries and builds the window from its stored layout.
    // Throws StationError when a control library or the layout cannot be loaded.
    explicit Form1(Station& station, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence: tray icon, to the notification area, then the station's own
    // start-up (settings load, watchdog, no-data readings). A failing step is skipped.
    void startUp();

    void subLoadSettings() { station_.loadSettings(); }  // throws at the first failing step
    void subShowStatus() { station_.showStatus(UpdateSource::Watchdog); }
    void onTimer1() { station_.onWatchdogTick(); }

    // Tray menu commands, by item.
    void showParameter();      // 0 "Show &Parameter"
    void setupCommand();       // 1 "&Setup"
    void fmSetCommand();       // 2 "FM Set"
    void setAddressCommand();  // 3 "Set &Address" (the hidden Command2)
    void exitCommand();        // 5 "&Exit"
    // A further tray item, placed before the separator in the order of the calls.
    QAction* addTrayItem(const QString& caption);
    // The window's answers to the subsystems (form1_ui.cpp): tray items, tray bubbles, the print
    // area, "Show &Parameter".
    void addItem(const QString& caption, QObject* owner, Chosen chosen) override;
    QAction* addMenuAction(const QString& caption) override { return addTrayItem(caption); }
    void notify(const QString& title, const QString& text, NoticeLevel level) override;
    void bringUp() override { showParameter(); }
    void watchOperator(QObject* owner, LoginSeen login, SettingSeen setting, LoginLocked locked) override;
    bool permit(OperatorAction action) override;
    QWidget* dialogParent() override { return this; }
    QObject* context() override { return this; }

    // Raises the window the way "Show &Parameter" does, when it is minimised.
    void raiseWindow();
    bool isInTray() const;

    void sendClick();  // "SET" (Command4)
    void pollClick();  // Command5: switches the TCP poll on and off

    // Print area: the window's own surface as a page of text lines.
    void newPage();
    void printLine(const QString& line) override;
    const QStringList& printedLines() const { return printed_; }

    void messageBox(const QString& text, const QString& title) override;

    Station& station() { return station_; }
    const TxStatus& status() const { return station_.status(); }
    const StationSettings& settings() const { return station_.settings(); }
    NetworkLink& network() { return station_.network(); }
    MSComm& comm() { return station_.comm(); }
    QTimer& timer1() { return station_.timer1(); }
    const FormWidgets& widgets() const { return widgets_; }
    QSystemTrayIcon& trayIcon() { return TrayIcon1; }
    QMenu& trayMenu() { return mnuTrayTop; }
    QAction* trayItem(int index) const { return mnutray.at(static_cast<std::size_t>(index)); }
    SettingsStore& store() { return station_.store(); }
    QString baseCaption() const { return baseCaption_; }
    // The operator session as the window asks it (login, role checks, the SET confirmation).
    OperatorGuard& guard() { return *guard_; }
    // The set-points that still hold the panel's built-in text: no settings load filled them
    // (one ran and stopped early) and the operator has not typed them.
    SetpointFlags builtInSetpoints() const;

signals:
    void statusShown();  // after every status update the window has applied, for observers
    // A user name and password checked at "FM Set" (the journal records it).
    void loginAttempted(const QString& user, bool succeeded);
    // An account reached the failures in a row at which its logins count as locked.
    void loginLocked(const QString& user, int failuresInRow, int nextWaitMs);
    // A "Setting" entry changed by the "&Setup" dialog: its key, the old and the new text.
    void settingChanged(const QString& section, const QString& key, const QString& oldValue, const QString& newValue);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTray();
    void resolveControls();
    void applyStatus(const TxStatus& status);
    void showLinkState(bool alive);
    void fillSetpointPanel();
    void setPanel(int index, const std::string& text);
    void setPanelColor(int index, int color);
    static void setLamp(ctlhost::ControlWidget* lamp, bool lit);
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void runSettingsDialog(bool filled);
    SetpointInput setpointPanel() const;

    Station& station_;
    FormWidgets widgets_;
    QString baseCaption_;

    QSystemTrayIcon TrayIcon1;
    QMenu mnuTrayTop;
    std::array<QAction*, 6> mnutray{};
    QIcon imgPic, imgAltPic;

    // The controls an update writes, resolved once from the stored layout.
    std::array<ctlhost::ControlWidget*, 11> panels_{};  // SegPanel1..10 by number
    QLabel* idLabel_ = nullptr;                         // OsenXPLabel1
    ctlhost::ControlWidget* linkLamp_ = nullptr;        // LED1
    ctlhost::ControlWidget* onAirLamp_ = nullptr;       // LED2
    ctlhost::ControlWidget* lockLamp_ = nullptr;        // LED3
    QRadioButton* powerOn_ = nullptr;                   // Option1(0)
    QRadioButton* powerOff_ = nullptr;                  // Option1(1)
    QLineEdit* freqText_ = nullptr;                     // Text2
    QLineEdit* forwardText_ = nullptr;                  // Text3
    QLineEdit* pauseText_ = nullptr;                    // Text4
    QLineEdit* reflectText_ = nullptr;                  // Text5
    QLineEdit* tempText_ = nullptr;                     // Text6
    QStringList printed_;
    std::unique_ptr<OperatorGuard> guard_;
    bool panelFilled_ = false;  // a settings load filled the set-point panel
    SetpointFlags typed_{};     // the operator changed that set-point by hand
};

}  // namespace txw
