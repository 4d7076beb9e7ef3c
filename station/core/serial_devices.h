// The serial devices of the machine, as the Setup dialog shows them beside the port numbers:
// which device a port number opens and what is there. The table comes from the system
// (QSerialPortInfo and /dev/serial/by-id/) or, in tests, from a table made by hand.
#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace txw {

class SettingsStore;

struct SerialDevice {
    QString path;          // /dev/ttyUSB0
    QString byId;          // its stable /dev/serial/by-id/... name, or empty
    QString description;   // "FT232R USB UART"
    QString manufacturer;  // "FTDI"
    QString serialNumber;  // "A1B2C3"
};

using SerialDeviceTable = std::function<QList<SerialDevice>()>;

// The machine's serial devices now.
QList<SerialDevice> systemSerialDevices();

// The device of `devicePath` in `table`: matched by its path, its by-id name, or the file a
// link such as a by-id name points to. None when it is not there.
const SerialDevice* findSerialDevice(const QList<SerialDevice>& table, const QString& devicePath);

// What is there, for a person: "FT232R USB UART, FTDI, serial A1B2C3" (the parts it has;
// "serial device" when it tells none), or "missing".
QString serialDeviceWords(const SerialDevice* device);

// The line of one port number: "/dev/ttyUSB0: FT232R USB UART, FTDI, serial A1B2C3" or
// "/dev/ttyS3: missing".
QString portDeviceLine(const QString& devicePath, const QList<SerialDevice>& table);

// The name a binding stores: the by-id name where the device has one, else its path.
QString bindingPath(const SerialDevice& device);

}  // namespace txw
