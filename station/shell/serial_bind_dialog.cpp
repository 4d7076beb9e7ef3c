/*
 * Lists the serial devices handed in and stores the chosen one as the binding of a port number. OK
 * and a double click both lead to bind(), which writes the setting and closes the dialog only if
 * the write succeeded. List rows and devices_ share their indexes, which is how a selected row is
 * turned back into a device. The settings store is held by reference and must outlive the dialog.
 */
#include "station/shell/serial_bind_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "station/core/serial_port.h"
#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/shell/station_dialog.h"

namespace txw {

// The parameter is moved from here, so the body has to use devices_ instead.
SerialBindDialog::SerialBindDialog(int portNumber, QList<SerialDevice> devices, SettingsStore& store, QWidget* owner)
    : QDialog(owner), portNumber_(portNumber), devices_(std::move(devices)), store_(store) {
    setWindowTitle(tr("Bind Communication Port %1").arg(portNumber));
    auto* layout = new QVBoxLayout(this);
    auto* now = new QLabel(tr("Communication Port %1 opens %2.")
                               .arg(portNumber)
                               .arg(portDeviceLine(devicePathFromSettings(store, portNumber), devices_)),
                           this);
    now->setWordWrap(true);
    layout->addWidget(now);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("devices"));
    for (const SerialDevice& d : devices_) {
        auto* item =
            new QListWidgetItem(QStringLiteral("%1\n    %2").arg(bindingPath(d), serialDeviceWords(&d)), list_);
        item->setToolTip(d.path);
    }
    if (devices_.isEmpty()) {
        auto* none = new QListWidgetItem(tr("No serial device is connected."), list_);
        // Without flags the placeholder can be neither selected nor activated.
        none->setFlags(Qt::NoItemFlags);
    }
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    // The upper bound covers the placeholder too: with no devices its row 0 is not below size 0,
    // so OK stays disabled.
    connect(list_, &QListWidget::currentRowChanged, ok,
            [this, ok](int row) { ok->setEnabled(row >= 0 && row < devices_.size()); });
    connect(list_, &QListWidget::itemDoubleClicked, this, &SerialBindDialog::bind);
    connect(buttons, &QDialogButtonBox::accepted, this, &SerialBindDialog::bind);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 320);
}

void SerialBindDialog::bind() {
    const int row = list_->currentRow();
    // Checked again because a double click gets here without passing the OK button.
    if (row < 0 || row >= devices_.size()) return;
    const QString name = bindingPath(devices_.at(row));
    try {
        store_.write(QStringLiteral("Ports"), QString::number(portNumber_), name);
    } catch (const StationError& e) {
        showOperatorMessage(this, QStringLiteral("Error !!!"),
                            QStringLiteral("Error : ") + QString::fromStdString(e.description()));
        // The dialog stays open with bound_ unchanged, so the operator can try again or cancel.
        return;
    }
    // Set before accept(), so that the name is there for whoever reacts to the dialog closing.
    bound_ = name;
    accept();
}

}  // namespace txw
