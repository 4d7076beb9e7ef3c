/*
 * Lets the operator choose which of three links is used and with which serial port or host and
 * port texts, then opens the port and stores the choices. Construction builds the controls and
 * lists the ports through Load; fill then puts the current settings into them. OK opens the chosen
 * port when Check1 is set, writes the settings and ends in the same closing steps as Cancel, which
 * may reopen the port number saved at load. The port object is shared with the caller, so its
 * number and open state carry meaning from one step to the next.
 */
#include "station/shell/frm_sel_comm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <array>
#include <utility>

#include "station/core/numtext.h"
#include "station/core/serial_port.h"
#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/station_settings.h"
#include "station/shell/gear_icon.h"
#include "station/shell/serial_bind_dialog.h"
#include "station/shell/station_dialog.h"

namespace txw {
namespace {

const QString kErrorTitle = QStringLiteral("Error !!!");
const QString kNoEntryText = QStringLiteral("Please select a communication port from the list.");

QString entryText(int portNumber) { return QStringLiteral("Communication Port ") + QString::number(portNumber); }

QString errorText(const StationError& e) {
    return QStringLiteral("Error : ") + QString::fromStdString(e.description());
}

QString portFailureText(const StationError& e) {
    return errorText(e) + QStringLiteral("\r\nPlease select another port.");
}

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

const char* switchText(const QCheckBox* box) { return box->isChecked() ? "1" : "0"; }

// The open list shows each entry with its device; the entry's own text stays as it is.
class DeviceLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString device = index.data(kPortDeviceRole).toString();
        if (!device.isEmpty()) option->text += QStringLiteral("  \u2014  ") + device;
    }
};

}  // namespace

// Turns the stored port text into a zero-based list row: "3" gives row 2, while "0" or a number
// above kListedPorts gives no entry. The range test is written as a negation so that a NaN also
// fails it, and it runs before the cast to int.
std::optional<int> portEntryIndex(std::string_view commportText) {
    const double number = roundHalfEven(numberOfText(commportText));
    if (!(number >= 1 && number <= kListedPorts)) return std::nullopt;
    return static_cast<int>(number) - 1;
}

FrmSelComm::FrmSelComm(MSComm& port, SettingsStore& store, const StationSettings& current, QWidget* owner,
                       SerialDeviceTable devices)
    : QDialog(owner),
      port_(port),
      store_(store),
      devices_(devices ? std::move(devices) : SerialDeviceTable(systemSerialDevices)),
      currentCommport_(current.serialPortText),
      widgets_(buildStationDialog(*this, QStringLiteral("FrmSelComm"))),
      Combo1(widgets_.get<QComboBox>("Combo1")),
      Check1(widgets_.get<QCheckBox>("Check1")),
      Check2(widgets_.get<QCheckBox>("Check2")),
      Check3(widgets_.get<QCheckBox>("Check3")),
      Text1(widgets_.get<QLineEdit>("Text1")),
      Text2(widgets_.get<QLineEdit>("Text2")),
      Text3(widgets_.get<QLineEdit>("Text3")),
      Text4(widgets_.get<QLineEdit>("Text4")) {
    setWindowIcon(gearIcon());
    for (QCheckBox* box : {Check1, Check2, Check3})
        connect(box, &QCheckBox::toggled, this, [this, box](bool checked) { onUsedToggled(box, checked); });
    connect(widgets_.get<QPushButton>("OKButton"), &QPushButton::clicked, this, &FrmSelComm::OKButton_Click);
    connect(widgets_.get<QPushButton>("CancelButton"), &QPushButton::clicked, this, &FrmSelComm::CancelButton_Click);
    // Load runs before currentIndexChanged is connected, so filling the list does not trigger
    // showDevice; the direct call below sets the first tooltip.
    Load();
    // The closed list shows the device of the chosen entry as well.
    const auto showDevice = [this](int index) {
        Combo1->setToolTip(Combo1->itemData(index, Qt::ToolTipRole).toString());
    };
    connect(Combo1, &QComboBox::currentIndexChanged, this, showDevice);
    showDevice(Combo1->currentIndex());
    // Right-click: bind the chosen entry's port to one of the machine's devices.
    Combo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Combo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int index = Combo1->currentIndex();
        if (index < 0) return;
        QMenu menu(this);
        QAction* bind = menu.addAction(tr("Bind Communication Port %1 to a Device...").arg(index + 1));
        // exec returns null when the menu is dismissed, which never equals bind, so nothing
        // happens then.
        if (menu.exec(Combo1->mapToGlobal(at)) == bind) bindEntry(index);
    });
}

// Rebuilds the device line and tooltip of each row from one reading of the device table. Row n - 1
// stands for port n. It runs again after a binding changes, since the lines come from the store.
void FrmSelComm::describeEntries() {
    const QList<SerialDevice> table = devices_();
    for (int n = 1; n <= Combo1->count(); ++n) {
        // An operator with a USB adapter sees which device the number opens, and what is there.
        const QString line = portDeviceLine(devicePathFromSettings(store_, n), table);
        Combo1->setItemData(n - 1, line, kPortDeviceRole);
        Combo1->setItemData(n - 1, line + tr("\n(right-click to bind the port to another device)"), Qt::ToolTipRole);
    }
    Combo1->view()->setTextElideMode(Qt::ElideNone);
    // The width is measured after the device lines are set and with the delegate already installed
    // by Load, so the hint covers the extended text.
    Combo1->view()->setMinimumWidth(Combo1->view()->sizeHintForColumn(0) + 24);
    // A new binding leaves the current index as it was and emits no change signal, so the closed
    // list's tooltip is refreshed here.
    Combo1->setToolTip(Combo1->itemData(Combo1->currentIndex(), Qt::ToolTipRole).toString());
}

void FrmSelComm::bindEntry(int index) {
    if (index < 0 || index >= Combo1->count()) return;
    SerialBindDialog dialog(index + 1, devices_(), store_, this);
    if (dialog.exec() == QDialog::Accepted) describeEntries();
}

void FrmSelComm::Load() {
    vSavedPort_ = port_.CommPort();
    for (int n = 1; n <= kListedPorts; ++n) Combo1->addItem(entryText(n));
    Combo1->setItemDelegate(new DeviceLineDelegate(Combo1));
    describeEntries();
    Combo1->setCurrentIndex(0);
}

void FrmSelComm::fill(const StationSettings& settings) {
    // Port text outside the list selects nothing, and OK with Check1 set then asks for a port.
    Combo1->setCurrentIndex(portEntryIndex(settings.serialPortText).value_or(-1));
    // Each setChecked(true) clears the other boxes through onUsedToggled, so the last link that is
    // on wins: with serial and TCP both on, only Check2 stays set.
    Check1->setChecked(settings.serialLineOn());
    Check2->setChecked(settings.tcpPollOn());
    Check3->setChecked(settings.ddnsPollOn());
    Text1->setText(fromStd(settings.tcpHost));
    Text2->setText(fromStd(settings.tcpPort));
    Text3->setText(fromStd(settings.ddnsHost));
    Text4->setText(fromStd(settings.ddnsPort));
}

void FrmSelComm::onUsedToggled(QCheckBox* box, bool checked) {
    // At most one link is used; clearing a box leaves the others alone.
    if (!checked) return;
    // Clearing the others emits toggled(false), which returns at once above, so the calls do not
    // go round in circles.
    for (QCheckBox* other : {Check1, Check2, Check3})
        if (other != box) other->setChecked(false);
}

std::optional<int> FrmSelComm::selectedEntry() const {
    // The edit field is what the operator sees: an entry counts only while it shows that entry.
    const int index = Combo1->findText(Combo1->currentText(), Qt::MatchExactly);
    if (index < 0) return std::nullopt;
    return index;
}

void FrmSelComm::OKButton_Click() {
    try {
        // Opening comes before storing: a port that fails to open keeps the dialog up with nothing
        // written, and storeChoices reads the number this step has set.
        if (Check1->isChecked() && !openSelectedPort()) return;
        storeChoices();
    } catch (const StationError& e) {
        // A settings file that cannot be written: the operator may retry or cancel.
        showOperatorMessage(this, kErrorTitle, errorText(e));
        return;
    }
    runCancelSteps(QDialog::Accepted);
}

// Returns false after telling the operator why, so the caller only has to stay open. On a failed
// open the port keeps the number just tried until another choice or runCancelSteps replaces it.
bool FrmSelComm::openSelectedPort() {
    const std::optional<int> entry = selectedEntry();
    if (!entry) {
        showOperatorMessage(this, kErrorTitle, kNoEntryText);
        return false;
    }
    // The old port is closed before its number changes. The list row is zero-based, so row 2
    // becomes port 3.
    if (port_.PortOpen()) port_.setPortOpen(false);
    port_.setCommPort(static_cast<std::int16_t>(*entry + 1));
    try {
        port_.setPortOpen(true);
    } catch (const StationError& e) {
        showOperatorMessage(this, kErrorTitle, portFailureText(e));
        return false;
    }
    return true;
}

void FrmSelComm::storeChoices() {
    const QString section = QString::fromUtf8(kSettingSection.data(), static_cast<qsizetype>(kSettingSection.size()));
    store_.write(section, {
                              {QStringLiteral("Comm Port"), QString::number(port_.CommPort())},
                              {QStringLiteral("IP"), Text1->text()},
                              {QStringLiteral("PORT"), Text2->text()},
                              {QStringLiteral("CommON"), switchText(Check1)},
                              {QStringLiteral("TCPON"), switchText(Check2)},
                              {QStringLiteral("DDNSON"), switchText(Check3)},
                              {QStringLiteral("DDNS_URL"), Text3->text()},
                              {QStringLiteral("DDNS_PORT"), Text4->text()},
                          });
}

void FrmSelComm::CancelButton_Click() { runCancelSteps(QDialog::Rejected); }

// Both buttons end here. The port is reopened only if it is closed and the settings held a nonzero
// port number at construction; after an OK that opened a port, this step is skipped. The number
// restored is vSavedPort_, read from the port itself in Load, while currentCommport_ only decides
// whether to try.
void FrmSelComm::runCancelSteps(int result) {
    if (numberOfText(currentCommport_) != 0 && !port_.PortOpen()) {
        try {
            port_.setCommPort(vSavedPort_);
            port_.setPortOpen(true);
        } catch (const StationError&) {
            // Not reported here: the settings load that follows the dialog opens the stored
            // port again when the serial link is on, and reports a failure once.
        }
    }
    done(result);
}

// Left to QDialog, Escape would call reject() instead of CancelButton_Click. Other keys keep their
// usual handling.
void FrmSelComm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();  // neither button is the default or the cancel button
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

}  // namespace txw
