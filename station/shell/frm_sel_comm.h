// FrmSelComm, the connection settings dialog: the operator picks the serial port, which one
// of the three links the station uses (serial line, TCP peer, dynamic-DNS host) and the peers'
// addresses. "OK" opens the chosen serial port and stores the choices; "Cancel" puts the port
// that was in force back. The dialog lives for one showing; its owner creates and discards it.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "station/core/serial_devices.h"
#include "station/shell/form_builder.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLineEdit;

namespace txw {

class MSComm;
class SettingsStore;
struct StationSettings;

// The serial ports the list offers: "Communication Port 1" to "Communication Port 15".
inline constexpr int kListedPorts = 15;
// The list entries' role that holds the line of their device ("/dev/ttyUSB0: FT232R USB UART,
// FTDI, serial A1B2C3" or "/dev/ttyS3: missing"); the open list shows it beside the entry.
inline constexpr int kPortDeviceRole = Qt::UserRole + 1;

// The list entry, counted from 0, that stands for a port number text (serialPortText): the text's
// number rounded half-even, minus one. None for 0 and for numbers the list does not hold.
std::optional<int> portEntryIndex(std::string_view commportText);

class FrmSelComm : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog from its stored layout and runs its load: remembers the port number
    // in force (vSavedPort) and lists the fifteen ports, the first one selected. `current` is
    // the main window's StationSettings; the Cancel steps read its serialPortText.
    // `devices` lists the machine's serial devices (the system's when empty).
    FrmSelComm(MSComm& port, SettingsStore& store, const StationSettings& current, QWidget* owner,
               SerialDeviceTable devices = {});

    // Shows the working settings: the port's entry, the three "USED" boxes (the exclusion
    // rule runs on each, so the last switch that is on wins) and the four texts.
    void fill(const StationSettings& settings);

    // Modal. Accepted after "OK" has stored the choices; Rejected after "Cancel" or the close box.
    using QDialog::exec;

    std::int16_t vSavedPort() const { return vSavedPort_; }

    // The companion dialog that binds the port of list entry `index` (from 0) to one of the
    // machine's serial devices (the list's context menu); the entries say their devices again.
    void bindEntry(int index);
    // Reads [Ports] and the device table again into every entry's device line.
    void describeEntries();
    FormWidgets& widgets() { return widgets_; }

protected:
    // Enter and Esc press neither button and do not close the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Load();
    void OKButton_Click();
    void CancelButton_Click();
    void onUsedToggled(QCheckBox* box, bool checked);
    bool openSelectedPort();
    void storeChoices();
    void runCancelSteps(int result);
    std::optional<int> selectedEntry() const;

    MSComm& port_;
    SettingsStore& store_;
    SerialDeviceTable devices_;
    std::string currentCommport_;  // serialPortText of the last settings load
    std::int16_t vSavedPort_ = 0;
    FormWidgets widgets_;
    QComboBox* Combo1 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
};

}  // namespace txw
