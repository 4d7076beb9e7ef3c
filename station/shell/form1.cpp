#include "station/shell/form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QWindowStateChangeEvent>
#include <iostream>

#include "ctlhost/control_widget.h"
#include "ctlhost/host_error.h"
#include "ctlhost/registry.h"
#include "station/core/display_rules.h"
#include "station/core/station_error.h"
#include "station/core/status_log.h"
#include "station/setpoints/address_frame.h"
#include "station/setpoints/install_constants.h"
#include "station/setpoints/status_request.h"
#include "station/shell/frm_login.h"
#include "station/shell/frm_sel_comm.h"
#include "station/shell/mast_icons.h"
#include "station/shell/station_version.h"

namespace txw {
namespace {

constexpr int kWatchdogMs = 5000;
constexpr int kFmSetWidthTwips = 7095;
constexpr int kMaxPrintedLines = 64;  // far more than a page of the print area shows

QString controlLibraryDir() {
    return QCoreApplication::applicationDirPath() + "/../lib";
}

// The control libraries are loaded once, when the first main window is created.
void loadControlLibraries() {
    auto& registry = ctlhost::Registry::instance();
    try {
        registry.loadLibrary(controlLibraryDir(), "SegPanel");
        registry.loadLibrary(controlLibraryDir(), "lampctl");
    } catch (const ctlhost::HostError& e) {
        throw StationError(e.number(), e.description());
    }
}

QString text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
std::string bytes(const QString& s) { return s.toLatin1().toStdString(); }

}  // namespace

Form1::Form1(SettingsStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      store_(store),
      MSComm1([&store](int n) { return devicePathFromSettings(store, n); }, this),
      TrayIcon1(this),
      mnuTrayTop(QStringLiteral("&TrayPopUp"), this) {
    setObjectName("Form1");
    loadControlLibraries();
    installFontSubstitutions();
    // The standard dialog font for every control that names no font of its own.
    setFont(fontFor(FontSpec{"MS Sans Serif", 8.0, false, false}, font()));
    const FormLayout layout = loadFormLayout("Form1");
    widgets_ = buildForm(layout, this);
    baseCaption_ = layout.caption;
    setWindowTitle(baseCaption_);
    setWindowIcon(stationWindowIcon());
    if (layout.left && layout.top) move(twipsToPixels(*layout.left), twipsToPixels(*layout.top));

    for (int i = 1; i <= 10; ++i) panels_[i] = widgets_.control("SegPanel" + QString::number(i));
    imgPic = mastIcon(false);
    imgAltPic = mastIcon(true);
    widgets_.get<QLabel>("imgPic")->setPixmap(imgPic.pixmap(16));
    widgets_.get<QLabel>("imgAltPic")->setPixmap(imgAltPic.pixmap(16));

    Timer1.setInterval(kWatchdogMs);
    connect(&Timer1, &QTimer::timeout, this, &Form1::onTimer1);
    connect(&MSComm1, &MSComm::OnComm, this, &Form1::onComm);
    connect(&MSComm1, &MSComm::deviceLost, this, &Form1::onSerialLost);
    buildTray();
    statusLogPath_ = statusLogPath(store_);
    messageLogPath_ = messageLogPath(store_);

    network_ = std::make_unique<NetworkLink>(*this, *this, statusRequest(readInstallConstants(store_, std::cerr)));
    setCommand_ = std::make_unique<SetCommand>(MSComm1, *network_, store_, *this);
    connect(widgets_.get<QPushButton>("Command4"), &QPushButton::clicked, this, &Form1::command4Click);
    connect(widgets_.get<QPushButton>("Command5"), &QPushButton::clicked, this, &Form1::command5Click);
}

Form1::~Form1() = default;

void Form1::buildTray() {
    const char* captions[] = {"Show &Parameter", "&Setup", "FM Set", "Set &Address", "-", "&Exit"};
    for (int i = 0; i < 6; ++i) {
        QAction* a = (i == 4) ? mnuTrayTop.addSeparator() : mnuTrayTop.addAction(captions[i]);
        a->setObjectName(QString("mnutray(%1)").arg(i));
        mnutray[static_cast<std::size_t>(i)] = a;
    }
    QFont bold = mnutray[0]->font();
    bold.setBold(true);
    mnutray[0]->setFont(bold);
    mnuTrayTop.setDefaultAction(mnutray[0]);
    connect(mnutray[0], &QAction::triggered, this, &Form1::showParameter);
    connect(mnutray[1], &QAction::triggered, this, &Form1::setupCommand);
    connect(mnutray[2], &QAction::triggered, this, &Form1::fmSetCommand);
    connect(mnutray[3], &QAction::triggered, this, &Form1::setAddressCommand);
    connect(mnutray[5], &QAction::triggered, this, &Form1::exitCommand);
    connect(&TrayIcon1, &QSystemTrayIcon::activated, this, &Form1::onTrayActivated);
}

void Form1::onTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Context)
        mnuTrayTop.popup(QCursor::pos(), mnutray[0]);
    else if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        showParameter();
}

bool Form1::isInTray() const { return isMinimized() || !isVisible(); }

// --- start-up and the settings load -------------------------------------------------

void Form1::startUp() {
    const auto step = [](auto&& fn) {
        try {
            fn();
        } catch (const std::exception&) {
            // Start-up skips a failing step and goes on; a failed open shows as no telemetry.
        }
    };
    step([&] { status_.vFrameSeen = false; });
    step([&] {
        TrayIcon1.setIcon(imgPic);
        TrayIcon1.setToolTip("Vesk FM Status");
        TrayIcon1.show();
    });
    step([&] {
        // With a notification area the minimise rule hides the window; without one the
        // window stays minimised in the task bar, where an alarm can still bring it back.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            setWindowState(windowState() | Qt::WindowMinimized);
        else
            showMinimized();
    });
    step([&] { subLoadSettings(); });
    step([&] { Timer1.start(); });
    step([&] { subBlankStatus(status_); });
}

void Form1::subLoadSettings() {
    const auto read = [this](const char* key) {
        const std::string_view def = settingDefault(key);
        return bytes(store_.read(QString::fromLatin1(kSettingSection.data(), kSettingSection.size()),
                                 key, QString::fromLatin1(def.data(), static_cast<qsizetype>(def.size()))));
    };
    settings_.vCommON = convertSwitch(read("CommON"));
    settings_.vTCPON = convertSwitch(read("TCPON"));
    settings_.vDDNSON = convertSwitch(read("DDNSON"));
    settings_.vIP = read("IP");
    settings_.vPort = read("PORT");
    settings_.vDDNSURL = read("DDNS_URL");
    settings_.vDDNSPORT = read("DDNS_PORT");
    const std::string storedPort = read("Comm Port");
    settings_.vCommport = convertCommPortText(storedPort);
    statusLogPath_ = statusLogPath(store_);
    messageLogPath_ = messageLogPath(store_);

    if (settings_.vCommON == 1) {
        if (!storedPort.empty()) {
            if (MSComm1.PortOpen()) MSComm1.setPortOpen(false);
            MSComm1.setCommPort(commPortNumber(storedPort));
            serialLost_ = false;
            MSComm1.setPortOpen(true);
        } else {
            runSettingsDialog(false);  // the dialog opens the port itself on "OK"
        }
    }
    if (settings_.vTCPON == 1) network_->startTcpPoll();
    if (settings_.vDDNSON == 1) network_->startDdnsPoll();

    settings_.vSetPower = convertSetPower(read("SETPOWER"));
    widgets_.get<QRadioButton>(settings_.vSetPower == 1 ? "Option1(0)" : "Option1(1)")->setChecked(true);
    widgets_.get<QLineEdit>("Text2")->setText(text(read("SETFREQ")));
    widgets_.get<QLineEdit>("Text3")->setText(text(read("SETPOWERT")));
    widgets_.get<QLineEdit>("Text5")->setText(text(read("SETREFLECTT")));
    widgets_.get<QLineEdit>("Text6")->setText(text(read("SETTEMPT")));
    // The suffix is built on the base caption, so it stands once however often the load runs.
    setWindowTitle(baseCaption_ + versionSuffix());
}

// --- telemetry, display and watchdog ----------------------------------------------------

void Form1::onComm() {
    try {
        const int event = MSComm1.CommEvent();
        const std::string chunk = event == kCommEventReceive ? MSComm1.Input() : std::string();
        if (intake_.onComm(event, chunk, status_)) subShowStatus();
    } catch (const std::exception&) {
        // The intake skips a failing step; the next frame is shown as usual.
    }
}

void Form1::setPanel(int index, const std::string& t) {
    panels_[static_cast<std::size_t>(index)]->setControlProperty("DigitDisplay", t);
}

void Form1::setPanelColor(int index, int color) {
    panels_[static_cast<std::size_t>(index)]->setControlProperty("DigitColor", std::int32_t{color});
}

void Form1::setLamp(const QString& name, bool lit) {
    widgets_.control(name)->setControlProperty("State", std::int16_t(lit ? -1 : 0));
}

void Form1::subShowStatus() {
    const StatusView v = computeStatusView(status_);
    widgets_.get<QLabel>("OsenXPLabel1")->setText(text(v.idText));
    setPanel(1, v.panelText[1]);
    setLamp("LED3", v.freqLock);
    setLamp("LED2", v.onAir);
    if (v.raiseWindow) raiseWindow();
    setPanel(2, v.panelText[2]);
    setPanelColor(2, v.temperatureColor);
    for (int i = 3; i <= 5; ++i) setPanel(i, v.panelText[i]);
    setPanelColor(5, v.reflectColor);
    for (int i = 6; i <= 10; ++i) setPanel(i, v.panelText[i]);
    if (status_.vLogPending) {
        status_.vLogPending = false;
        subWriteStatusLog();
    }
    emit statusShown();
}

void Form1::subWriteStatusLog() {
    // A log that cannot be written is given up silently; the next frame tries again.
    writeStatusLog(statusLogPath_, formatStatusLog(status_, QDateTime::currentDateTime()));
}

void Form1::subShowLinkState() {
    const bool alive = status_.vFrameSeen;
    // Setting the same icon again would still redraw the tray icon over the X connection
    // every watchdog tick.
    const QIcon& icon = alive ? imgAltPic : imgPic;
    if (TrayIcon1.icon().cacheKey() != icon.cacheKey()) TrayIcon1.setIcon(icon);
    setLamp("LED1", alive);
}

void Form1::onTimer1() {
    Timer1.stop();
    try {
        tryReopenLostPort();
        if (!status_.vFrameSeen) subBlankStatus(status_);
        subShowStatus();
        subShowLinkState();
    } catch (const std::exception&) {
        // The watchdog must keep ticking whatever one display step does.
    }
    Timer1.start();
    status_.vFrameSeen = false;
}

void Form1::onSerialLost(const QString&) {
    // The port is already closed; the watchdog blanks the readings and reopens it quietly.
    serialLost_ = true;
    // A frame cut off by the loss would be glued to the first frame of the line that comes back.
    intake_ = TelemetryIntake{};
}

void Form1::tryReopenLostPort() {
    if (!serialLost_ || settings_.vCommON != 1 || MSComm1.PortOpen()) return;
    try {
        MSComm1.setPortOpen(true);
        serialLost_ = false;
    } catch (const StationError&) {
        // Still gone; the next tick tries again.
    }
}

// --- tray, window state and menu commands ----------------------------------------------

void Form1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
    TrayIcon1.show();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // Hiding from inside the state change confuses some window managers: do it next.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) hide();
        });
    }
}

void Form1::showParameter() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void Form1::raiseWindow() {
    if (isInTray()) showParameter();
}

void Form1::setupCommand() {
    Timer1.stop();
    showParameter();
    try {
        runSettingsDialog(true);
        subLoadSettings();
    } catch (const StationError& e) {
        // The load after the dialog must not end the program: say why it stopped.
        messageBox("Error : " + QString::fromStdString(e.description()) + "\r\nPlease select another port.",
                   "Error !!!");
    }
    Timer1.start();
}

void Form1::runSettingsDialog(bool filled) {
    FrmSelComm dialog(MSComm1, store_, settings_, this);
    if (filled) dialog.fill(settings_);
    dialog.exec();
}

void Form1::fmSetCommand() {
    bool succeeded = false;
    {
        frmLogin login(store_, this);
        login.exec();
        succeeded = login.LoginSucceeded;
    }
    if (!succeeded) return;
    // The outer width, border included, also while the window is hidden.
    const int border = frameGeometry().width() - geometry().width();
    resize(twipsToPixels(kFmSetWidthTwips) - border, height());
}

void Form1::setAddressCommand() {
    bool ok = false;
    const QString input = QInputDialog::getText(this, kAddressPromptTitle, kAddressPromptText,
                                                QLineEdit::Normal, QString(), &ok);
    const auto result = buildAddressFrame(bytes(ok ? input : QString()));
    if (const auto* refusal = std::get_if<AddressRefusal>(&result)) {
        QMessageBox box(refusal->critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                        QString::fromStdString(refusal->title), QString::fromStdString(refusal->text),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    try {
        MSComm1.Output(std::get<std::string>(result));
    } catch (const StationError& e) {
        // Nothing was written: say so instead of reporting a completed write.
        messageBox("Address not written: " + QString::fromStdString(e.description()), "Error !!!");
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, kAddressWrittenTitle, kAddressWrittenText, QMessageBox::Ok, this);
    box.exec();
}

void Form1::exitCommand() { QCoreApplication::exit(0); }

void Form1::messageBox(const QString& message, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, message, QMessageBox::Ok, this);
    box.exec();
}

void Form1::showErrorReport(const QString& report) { messageBox(report, kMessageTitle); }

void Form1::appendMessageLog(std::string_view text) { txw::appendMessageLog(messageLogPath_, text); }

// --- set-point panel ------------------------------------------------------------------------

SetpointInput Form1::setpointPanel() const {
    SetpointInput in;
    in.option = widgets_.get<QRadioButton>("Option1(0)")->isChecked()   ? 0
                : widgets_.get<QRadioButton>("Option1(1)")->isChecked() ? 1
                                                                        : -1;
    in.freq = bytes(widgets_.get<QLineEdit>("Text2")->text());
    in.forward = bytes(widgets_.get<QLineEdit>("Text3")->text());
    in.reflect = bytes(widgets_.get<QLineEdit>("Text5")->text());
    in.temp = bytes(widgets_.get<QLineEdit>("Text6")->text());
    return in;
}

void Form1::command4Click() {
    try {
        setCommand_->command4Click(setpointPanel(), bytes(widgets_.get<QLineEdit>("Text4")->text()), settings_);
    } catch (const std::exception& e) {
        // A click handler must not take the station down; tell the operator what failed.
        messageBox(QString::fromStdString(e.what()), kMessageTitle);
    }
}

void Form1::command5Click() { network_->command5Click(); }

void Form1::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the station; nothing is saved.
    event->accept();
    QCoreApplication::exit(0);
}

// --- print area -------------------------------------------------------------------------

void Form1::newPage() {
    printed_.clear();
    update();
}

void Form1::printLine(const QString& line) {
    printed_ << line;
    if (printed_.size() > kMaxPrintedLines) printed_.removeFirst();
    update();
}

void Form1::paintEvent(QPaintEvent*) {
    if (printed_.isEmpty()) return;
    // Lines go down from the top-left corner; the panels lying over the surface hide them.
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    int y = fm.ascent();
    for (const QString& line : printed_) {
        p.drawText(0, y, line);
        y += fm.lineSpacing();
    }
}

}  // namespace txw
