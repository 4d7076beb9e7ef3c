/*
 * Joins the serial ports Qt reports with their /dev/serial/by-id links, then finds and describes
 * one of them by a configured path. Only systemSerialDevices lists the system's ports; the other
 * functions work on a table passed in, though findSerialDevice may still resolve a link on disk.
 * Its null result is a normal outcome, which serialDeviceWords turns into "missing".
 */
#include "station/core/serial_devices.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <QStringList>

namespace txw {

QList<SerialDevice> systemSerialDevices() {
    // The by-id links, by the device they point to.
    QHash<QString, QString> byId;
    const QDir ids(QStringLiteral("/dev/serial/by-id"));
    // QDir::System is needed because the links lead to device nodes, which are not regular files.
    // When two links lead to one device, the last by name replaces the earlier one.
    for (const QFileInfo& link : ids.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (link.isSymLink()) byId.insert(link.canonicalFilePath(), link.absoluteFilePath());
    QList<SerialDevice> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialDevice d;
        d.path = info.systemLocation();
        d.byId = byId.value(QFileInfo(d.path).canonicalFilePath());
        d.description = info.description();
        d.manufacturer = info.manufacturer();
        d.serialNumber = info.serialNumber();
        out << d;
    }
    return out;
}

// The result points into `table`, so it is valid only while that list lives unchanged.
const SerialDevice* findSerialDevice(const QList<SerialDevice>& table, const QString& devicePath) {
    if (devicePath.isEmpty()) return nullptr;
    for (const SerialDevice& d : table)
        if (d.path == devicePath || (!d.byId.isEmpty() && d.byId == devicePath)) return &d;
    // Another link to one of them (a udev rule's own name).
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    // An empty target means no such file exists; an unchanged one was already compared in the loop
    // above.
    if (target.isEmpty() || target == devicePath) return nullptr;
    for (const SerialDevice& d : table)
        if (d.path == target) return &d;
    return nullptr;
}

QString serialDeviceWords(const SerialDevice* device) {
    if (!device) return QStringLiteral("missing");
    QStringList parts;
    if (!device->description.isEmpty()) parts << device->description;
    if (!device->manufacturer.isEmpty()) parts << device->manufacturer;
    if (!device->serialNumber.isEmpty()) parts << QStringLiteral("serial ") + device->serialNumber;
    return parts.isEmpty() ? QStringLiteral("serial device") : parts.join(QStringLiteral(", "));
}

QString portDeviceLine(const QString& devicePath, const QList<SerialDevice>& table) {
    return QStringLiteral("%1: %2").arg(devicePath, serialDeviceWords(findSerialDevice(table, devicePath)));
}

QString bindingPath(const SerialDevice& device) { return device.byId.isEmpty() ? device.path : device.byId; }

}  // namespace txw
