// The station's serial port component, MSComm1: a numbered port at 19200 bit/s, 8N1, raw,
// without flow control, carrying text in which each character is one byte. The number maps to
// a device path; a receive notification (OnComm, CommEvent 2) follows every arrival of data.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace txw {

class SettingsStore;

class MSComm : public QObject {
    Q_OBJECT

public:
    // `devicePathForPort` maps a port number to its device; empty means defaultDevicePath.
    explicit MSComm(std::function<QString(int)> devicePathForPort, QObject* parent = nullptr);

    // "/dev/ttyS<n-1>": port 1 is the first serial device.
    static QString defaultDevicePath(int n);

    std::int16_t CommPort() const { return commPort_; }
    // Takes effect at the next open; changing the number of an open port raises 8005.
    void setCommPort(std::int16_t number);

    bool PortOpen() const { return port_.isOpen(); }
    // true opens the device (StationError naming the device and the reason on failure:
    // 8002 missing device, 8010 permission or busy, 8015 line settings refused, 8005 already
    // open); false closes it (closing a closed port does nothing).
    void setPortOpen(bool open);

    // Sends every character as one byte, in order, without waiting for completion.
    // A closed port raises StationError(8012, "The device is not open").
    void Output(std::string_view bytes);
    // Everything received since the previous read; the receive buffer is empty afterwards.
    std::string Input();
    // The code of the latest notification: 2 when received data is waiting, 0 before any.
    int CommEvent() const { return commEvent_; }

    // The device the current number maps to.
    QString devicePath() const;

signals:
    void OnComm();
    // The device went away while open (unplugged, line hung up): the port has been closed,
    // once, and PortOpen() is false. `reason` names the device.
    void deviceLost(QString reason);

private:
    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    [[noreturn]] void throwOpenError(const QString& path);

    std::function<QString(int)> devicePathForPort_;
    QSerialPort port_;
    QString openPath_;  // the device the open port was opened on
    std::int16_t commPort_ = 1;
    int commEvent_ = 0;
};

// [Ports] <n> of the settings, else MSComm::defaultDevicePath(n).
QString devicePathFromSettings(const SettingsStore& store, int n);

}  // namespace txw
