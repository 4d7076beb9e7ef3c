// The companion of the Setup dialog that binds a port number to one of the machine's serial
// devices: the device is stored in [Ports] under the number, by its /dev/serial/by-id/ name
// where it has one (that name stays when an adapter is plugged in again), else by its path.
#pragma once

#include <QDialog>
#include <QList>

#include "station/core/serial_devices.h"

class QListWidget;

namespace txw {

class SettingsStore;

class SerialBindDialog : public QDialog {
    Q_OBJECT
public:
    SerialBindDialog(int portNumber, QList<SerialDevice> devices, SettingsStore& store, QWidget* owner);

    QListWidget* list() const { return list_; }
    // After "OK": the name stored for the port.
    const QString& bound() const { return bound_; }

private:
    void bind();

    int portNumber_;
    QList<SerialDevice> devices_;
    SettingsStore& store_;
    QListWidget* list_ = nullptr;
    QString bound_;
};

}  // namespace txw
