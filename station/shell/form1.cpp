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
#include "station/core/setting_entries.h"
#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/setpoints/address_frame.h"
#include "station/setpoints/set_command.h"
#include "station/setpoints/setpoint_frame.h"
#include "station/shell/frm_login.h"
#include "station/shell/control_library_dir.h"
#include "station/shell/frm_sel_comm.h"
#include "station/shell/mast_icons.h"
#include "station/shell/operator_guard.h"
#include "station/core/station_version.h"

namespace txw {
namespace {

constexpr int kFmSetWidthTwips = 7095;
constexpr int kMaxPrintedLines = 64;  // far more than a page of the print area shows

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

}  // namespace

Form1::Form1(Station& station, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      station_(station),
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

    resolveControls();
    imgPic = mastIcon(false);
    imgAltPic = mastIcon(true);
    widgets_.get<QLabel>("imgPic")->setPixmap(imgPic.pixmap(16));
    widgets_.get<QLabel>("imgAltPic")->setPixmap(imgAltPic.pixmap(16));
    buildTray();
    guard_ = std::make_unique<OperatorGuard>(*this, station_);
    connect(guard_.get(), &OperatorGuard::attempted, this, &Form1::loginAttempted);
    connect(guard_.get(), &OperatorGuard::locked, this, &Form1::loginLocked);
    // What the operator changes by hand is the operator's choice, whatever the settings load did.
    connect(powerOn_, &QRadioButton::clicked, this, [this] { typed_[0] = true; });
    connect(powerOff_, &QRadioButton::clicked, this, [this] { typed_[0] = true; });
    std::size_t box = 1;
    for (QLineEdit* edit : {freqText_, forwardText_, reflectText_, tempText_}) {
        connect(edit, &QLineEdit::textEdited, this, [this, box] { typed_[box] = true; });
        ++box;
    }

    station_.setOperator(this);
    station_.setPortDialog([this] { runSettingsDialog(false); });
    connect(&station_, &Station::statusUpdated, this, &Form1::applyStatus);
    connect(&station_, &Station::watchdogTicked, this, &Form1::showLinkState);
    connect(&station_, &Station::settingsLoaded, this, &Form1::fillSetpointPanel);
    connect(&station_, &Station::pageCleared, this, &Form1::newPage);
    connect(&station_, &Station::linePrinted, this, &Form1::printLine);
    connect(widgets_.get<QPushButton>("Command4"), &QPushButton::clicked, this, &Form1::sendClick);
    connect(widgets_.get<QPushButton>("Command5"), &QPushButton::clicked, this, &Form1::pollClick);
}

Form1::~Form1() {
    guard_.reset();
    station_.setOperator(nullptr);
    station_.setPortDialog({});
}

void Form1::resolveControls() {
    for (int i = 1; i <= 10; ++i) panels_[i] = widgets_.control("SegPanel" + QString::number(i));
    idLabel_ = widgets_.get<QLabel>("OsenXPLabel1");
    linkLamp_ = widgets_.control("LED1");
    onAirLamp_ = widgets_.control("LED2");
    lockLamp_ = widgets_.control("LED3");
    powerOn_ = widgets_.get<QRadioButton>("Option1(0)");
    powerOff_ = widgets_.get<QRadioButton>("Option1(1)");
    freqText_ = widgets_.get<QLineEdit>("Text2");
    forwardText_ = widgets_.get<QLineEdit>("Text3");
    pauseText_ = widgets_.get<QLineEdit>("Text4");
    reflectText_ = widgets_.get<QLineEdit>("Text5");
    tempText_ = widgets_.get<QLineEdit>("Text6");
}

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

QAction* Form1::addTrayItem(const QString& caption) {
    auto* item = new QAction(caption, &mnuTrayTop);
    mnuTrayTop.insertAction(mnutray[4], item);
    return item;
}

bool Form1::isInTray() const { return isMinimized() || !isVisible(); }

// --- start-up and the settings load -------------------------------------------------

void Form1::startUp() {
    const auto step = [](auto&& fn) {
        try {
            fn();
        } catch (const std::exception&) {
            // Start-up skips a failing step and goes on.
        }
    };
    step([&] {
        TrayIcon1.setIcon(imgPic);
        TrayIcon1.setToolTip(kTrayToolTip);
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
    station_.startUp();
}

// The window's part of a settings load: the set-point panel and the caption.
void Form1::fillSetpointPanel() {
    const SetpointInput stored = storedSetpoints(store());
    (stored.option == 0 ? powerOn_ : powerOff_)->setChecked(true);
    freqText_->setText(textOfBytes(stored.freq));
    forwardText_->setText(textOfBytes(stored.forward));
    reflectText_->setText(textOfBytes(stored.reflect));
    tempText_->setText(textOfBytes(stored.temp));
    panelFilled_ = true;
    // The suffix is built on the base caption, so it stands once however often the load runs.
    setWindowTitle(baseCaption_ + versionSuffix());
}

// --- the status display ----------------------------------------------------------------

void Form1::setPanel(int index, const std::string& t) {
    panels_[static_cast<std::size_t>(index)]->setControlProperty("DigitDisplay", t);
}

void Form1::setPanelColor(int index, int color) {
    panels_[static_cast<std::size_t>(index)]->setControlProperty("DigitColor", std::int32_t{color});
}

void Form1::setLamp(ctlhost::ControlWidget* lamp, bool lit) {
    lamp->setControlProperty("State", std::int16_t(lit ? -1 : 0));
}

// Every property is written on every update, changed or not: the display's rule.
void Form1::applyStatus(const TxStatus& status) {
    const StatusView v = computeStatusView(status);
    idLabel_->setText(textOfBytes(v.idText));
    setPanel(1, v.panelText[1]);
    setLamp(lockLamp_, v.frequencyLocked);
    setLamp(onAirLamp_, v.onAir);
    if (v.raiseWindow) raiseWindow();
    setPanel(2, v.panelText[2]);
    setPanelColor(2, v.temperatureColor);
    for (int i = 3; i <= 5; ++i) setPanel(i, v.panelText[i]);
    setPanelColor(5, v.reflectColor);
    for (int i = 6; i <= 10; ++i) setPanel(i, v.panelText[i]);
    emit statusShown();
}

void Form1::showLinkState(bool alive) {
    // Setting the same icon again would still redraw the tray icon over the X connection
    // every watchdog tick.
    const QIcon& icon = alive ? imgAltPic : imgPic;
    if (TrayIcon1.icon().cacheKey() != icon.cacheKey()) TrayIcon1.setIcon(icon);
    setLamp(linkLamp_, alive);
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
    if (!guard_->permit(OperatorAction::Setup)) return;
    station_.holdWatchdog();
    showParameter();
    try {
        {
            // The journal hears what the store says the dialog changed.
            const SettingChangesSeen seen(store());
            runSettingsDialog(true);
            for (const SettingChange& c : settingEntriesChanged(seen.changes()))
                emit settingChanged(c.section, c.key, *c.before, *c.after);
        }
        subLoadSettings();
    } catch (const StationError& e) {
        // The load after the dialog must not end the program: say why it stopped.
        messageBox("Error : " + QString::fromStdString(e.description()) + "\r\nPlease select another port.",
                   "Error !!!");
    }
    station_.resumeWatchdog();
}

void Form1::runSettingsDialog(bool filled) {
    FrmSelComm dialog(station_.comm(), store(), station_.settings(), this);
    if (filled) dialog.fill(station_.settings());
    dialog.exec();
}

void Form1::fmSetCommand() {
    if (!station_.session().accountsExist()) {
        // Nothing could succeed: say so before asking for a name and a password.
        messageBox(kLoginNotConfiguredText, QStringLiteral("Login"));
        return;
    }
    if (!guard_->logIn()) return;
    // The outer width, border included, also while the window is hidden.
    const int border = frameGeometry().width() - geometry().width();
    resize(twipsToPixels(kFmSetWidthTwips) - border, height());
}

void Form1::setAddressCommand() {
    if (!guard_->permit(OperatorAction::SetAddress)) return;
    bool ok = false;
    const QString input =
        QInputDialog::getText(this, kAddressPromptTitle, kAddressPromptText, QLineEdit::Normal, QString(), &ok);
    const AddressReport report = station_.writeAddress(bytesOfText(ok ? input : QString()));
    if (report.refusal) {
        QMessageBox box(report.refusal->critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                        QString::fromStdString(report.refusal->title), QString::fromStdString(report.refusal->text),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    if (!report.written) {
        // Nothing was written: say so instead of reporting a completed write.
        messageBox("Address not written: " + report.failure, "Error !!!");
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

// --- set-point panel ------------------------------------------------------------------------

SetpointInput Form1::setpointPanel() const {
    SetpointInput in;
    in.option = powerOn_->isChecked() ? 0 : powerOff_->isChecked() ? 1 : -1;
    in.freq = bytesOfText(freqText_->text());
    in.forward = bytesOfText(forwardText_->text());
    in.reflect = bytesOfText(reflectText_->text());
    in.temp = bytesOfText(tempText_->text());
    return in;
}

SetpointFlags Form1::builtInSetpoints() const {
    SetpointFlags builtIn{};
    if (panelFilled_ || !station_.settingsLoadAttempted()) return builtIn;
    for (std::size_t i = 0; i < builtIn.size(); ++i) builtIn[i] = !typed_[i];
    return builtIn;
}

void Form1::sendClick() {
    try {
        if (!guard_->permit(OperatorAction::Set)) return;
        // Everything is taken as it stands at the click; the question shows exactly that.
        const SetpointInput panel = setpointPanel();
        const std::string pause = bytesOfText(pauseText_->text());
        // A panel the set command refuses is not worth a question: its refusal comes at once.
        const bool refused = std::holds_alternative<SetpointRefusal>(buildSetpointFrame(panel));
        if (!refused && !guard_->confirmSet(panel, builtInSetpoints())) return;
        station_.sendSetpoints(panel, pause);
    } catch (const std::exception& e) {
        // A click handler must not take the station down; tell the operator what failed.
        messageBox(QString::fromStdString(e.what()), kMessageTitle);
    }
}

void Form1::pollClick() { station_.togglePoll(); }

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
    while (printed_.size() > kMaxPrintedLines) printed_.removeFirst();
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
