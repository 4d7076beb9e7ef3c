// The serial port component over QSerialPort.
#include "station/core/serial_port.h"

#include "station/core/settings_store.h"
#include "station/core/station_error.h"

#include <QFileInfo>

#include <unistd.h>

#include <utility>

namespace txw {

MSComm::MSComm(std::function<QString(int)> devicePathForPort, QObject* parent)
    : QObject(parent), devicePathForPort_(std::move(devicePathForPort)) {
    if (!devicePathForPort_) devicePathForPort_ = &MSComm::defaultDevicePath;
    // The transmitter's line settings, fixed for the life of the component.
    port_.setBaudRate(QSerialPort::Baud19200);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    connect(&port_, &QSerialPort::readyRead, this, &MSComm::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &MSComm::onErrorOccurred);
}

QString MSComm::defaultDevicePath(int n) { return QStringLiteral("/dev/ttyS") + QString::number(n - 1); }

void MSComm::setCommPort(std::int16_t number) {
    if (PortOpen()) throw StationError(kErrPortAlreadyOpen, "Port already open");
    commPort_ = number;
}

QString MSComm::devicePath() const { return devicePathForPort_(commPort_); }

void MSComm::setPortOpen(bool open) {
    if (!open) {
        port_.close();
        return;
    }
    if (PortOpen()) throw StationError(kErrPortAlreadyOpen, "Port already open");
    const QString path = devicePath();
    if (!QFileInfo::exists(path)) throwOpenError(path);
    port_.setPortName(path);
    if (!port_.open(QIODevice::ReadWrite)) throwOpenError(path);
    openPath_ = path;
    commEvent_ = 0;
}

void MSComm::throwOpenError(const QString& path) {
    const std::string device = path.toStdString();
    const std::string reason = port_.errorString().toStdString();
    if (!QFileInfo::exists(path) || port_.error() == QSerialPort::DeviceNotFoundError) {
        throw StationError(kErrInvalidPortNumber, "Invalid port number: " + device + " does not exist");
    }
    switch (port_.error()) {
    case QSerialPort::PermissionError:
        // Qt also reports a device held by another program this way.
        if (::access(path.toLocal8Bit().constData(), R_OK | W_OK) != 0) {
            throw StationError(kErrPortOpenFailed,
                               "Port open failed: " + device + " permission denied: add the user to the dialout group");
        }
        [[fallthrough]];
    case QSerialPort::OpenError:
        throw StationError(kErrPortOpenFailed, "Port open failed: " + device + ": " + reason);
    default:
        throw StationError(kErrPortSetupFailed, "Port setup failed: " + device + ": " + reason);
    }
}

void MSComm::Output(std::string_view bytes) {
    if (!PortOpen()) throw StationError(kErrPortNotOpen, "The device is not open");
    port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // Hand the bytes to the device now: callers may hold the thread between bytes.
    port_.flush();
}

std::string MSComm::Input() {
    if (!PortOpen()) return {};
    return port_.readAll().toStdString();
}

void MSComm::onReadyRead() {
    commEvent_ = 2;
    emit OnComm();
}

// An unplugged device fails with a resource error; a hung-up line (the other end of a
// pseudo-terminal closed) reads end-of-file, which arrives as a read error and would repeat on
// every poll. Either way the device is gone: close once and let the window carry on.
void MSComm::onErrorOccurred(QSerialPort::SerialPortError error) {
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !PortOpen()) {
        return;
    }
    const QString reason = error == QSerialPort::ResourceError
                               ? port_.errorString()
                               : QStringLiteral("the line was hung up or cannot be read");
    port_.close();
    emit deviceLost(openPath_ + QStringLiteral(": ") + reason);
}

QString devicePathFromSettings(const SettingsStore& store, int n) {
    const QString configured = store.read(QStringLiteral("Ports"), QString::number(n), QString());
    return configured.isEmpty() ? MSComm::defaultDevicePath(n) : configured;
}

}  // namespace txw
