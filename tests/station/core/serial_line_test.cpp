// The serial port component and the telemetry intake over a real pseudo-terminal pair.
#include "station/core/serial_port.h"
#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/telemetry.h"

#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

using namespace txw;

namespace {

// Drives MSComm and TelemetryIntake over a pseudo-terminal pair: the test writes or reads raw
// bytes at the master end while the component under test holds the device end. Bytes written to
// the master raise OnComm, the Station lambda takes them with Input and passes them to the intake,
// and a recognised frame fills the shared status. The port has to be open before anything is sent.
// Since only a read that ends in CR LF closes a line, the tests control where reads end by waiting
// for the station's byte count between writes. Other tests use MSComm alone for line settings,
// output, device paths, errors and loss of the device.
const std::string kFrame{
    31, 65,  1, 34, 46, 0, static_cast<char>(195), 80, 34, 46, 1, 66, 5, static_cast<char>(210), 0, 72, 0, 9,
    0,  100, 0, 99, 13, 10};

// A pseudo-terminal: the station opens the device end, the test plays the transmitter on the
// other end.
class Pty {
public:
    // Only the name of the device end is kept. Its descriptor is closed at once, so that the
    // component opens the device by path as it would a real port. The master is made non-blocking
    // so that readSent returns when nothing has arrived and Transmitter cannot stall the event
    // loop. If openpty fails, the path stays empty and valid() is what the tests check first.
    Pty() {
        int device = -1;
        char name[256] = {};
        if (openpty(&master_, &device, name, nullptr, nullptr) == 0) {
            devicePath_ = QString::fromLocal8Bit(name);
            ::close(device);
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty() { closeMaster(); }
    // The destructor closes the descriptor, so a copy would close the same number a second time.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool valid() const { return master_ >= 0; }
    int master() const { return master_; }
    QString devicePath() const { return devicePath_; }
    // Resetting the number to -1 makes a second call do nothing. The destructor relies on this
    // after a test has closed the master itself to play a lost device.
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // What the station has sent so far.
    std::string readSent() {
        // One call returns at most 4096 bytes and may return only part of what was sent, so
        // callers append the results. An empty line and a failed read both give an empty string.
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
    }

private:
    int master_ = -1;
    QString devicePath_;
};

// The serial intake as the main window wires it: every notification with code 2 reads the
// port and hands the characters to the collector.
struct Station {
    explicit Station(const QString& device) : comm([device](int) { return device; }) {
        // The lambda holds a pointer to this Station, so the object has to stay where it was built
        // for as long as comm can signal.
        QObject::connect(&comm, &MSComm::OnComm, [this] {
            if (comm.CommEvent() != kCommEventReceive) return;
            const std::string chunk = comm.Input();
            // Counts every byte read, whether or not it ends up in a frame. sendChunks waits on
            // this number.
            received += chunk.size();
            if (intake.onComm(comm.CommEvent(), chunk, status)) ++decoded;
            // Sampled after each notification, once the intake has dealt with the chunk.
            largestBuffer = std::max(largestBuffer, intake.buffered());
        });
    }
    MSComm comm;
    TelemetryIntake intake;
    TxStatus status;
    std::size_t received = 0;
    std::size_t largestBuffer = 0;
    int decoded = 0;
};

// Writes `bytes` to the transmitter end as fast as the line takes them, from the event loop.
class Transmitter {
public:
    Transmitter(int master, std::string bytes)
        : master_(master), bytes_(std::move(bytes)), notifier_(master, QSocketNotifier::Write) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { writeSome(); });
    }

private:
    bool done() const { return at_ == bytes_.size(); }
    // Runs whenever the master can take more. A write may accept only part of the rest, or fail
    // because the line is full; at_ moves by what was really taken, so the next activation goes on
    // from there.
    void writeSome() {
        const ssize_t n = ::write(master_, bytes_.data() + at_, std::min<std::size_t>(bytes_.size() - at_, 65536));
        if (n > 0) at_ += std::size_t(n);
        // A writable descriptor keeps activating the notifier, so it is switched off once
        // everything is out.
        if (done()) notifier_.setEnabled(false);
    }
    int master_;
    std::string bytes_;
    std::size_t at_ = 0;
    QSocketNotifier notifier_;
};

constexpr int kWait = 20000;  // generous: the machine may be loaded

}  // namespace

class SerialLineTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Sends each chunk in its own write, waiting until the station has read it.
    static void sendChunks(Pty& pty, Station& station, const QStringList& chunks) {
        // Starts from what the station has already read, so that the helper also works after an
        // earlier transfer in the same test.
        std::size_t sent = station.received;
        for (const QString& chunk : chunks) {
            const QByteArray bytes = QByteArray::fromHex(chunk.toLatin1());
            QCOMPARE(::write(pty.master(), bytes.constData(), std::size_t(bytes.size())), ssize_t(bytes.size()));
            sent += std::size_t(bytes.size());
            // Without this wait two chunks could reach the station in one read. Two whole frames
            // would then form one line of 48 bytes and neither would be decoded.
            QTRY_COMPARE_WITH_TIMEOUT(station.received, sent, kWait);
        }
    }

    // Test rows carry their bytes as hex text, because a frame holds NUL bytes and bytes above
    // 127.
    static QString hex(const std::string& bytes) {
        return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex());
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Set before the first test, so that a lookup of the config or state folder ends in the
        // temporary folder and not in the user's own.
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        qputenv("XDG_STATE_HOME", dir_.filePath("state").toUtf8());
    }

    void framesOverTheLine_data() {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<int>("decoded");
        const std::string f = kFrame;
        // Only the third read ends in CR LF, and by then 10 + 10 + 4 = 24 bytes are collected: one
        // frame.
        QTest::newRow("10 + 10 + 4") << QStringList{hex(f.substr(0, 10)), hex(f.substr(10, 10)), hex(f.substr(20))}
                                     << 1;
        // The read ends in CR LF but the line is 48 bytes long, so it is dropped whole.
        QTest::newRow("48 ending in CR LF") << QStringList{hex(f + f)} << 0;
        // 21 + 2 = 23 bytes, one short of a frame.
        QTest::newRow("23 + CR LF") << QStringList{hex(f.substr(0, 21)), hex("\r\n")} << 0;
        // The 15-byte tail ends in CR LF and is dropped, which leaves the intake at the start of a
        // line. The whole frame and the one sent as 12 + 12 then decode.
        QTest::newRow("partial frame first")
            << QStringList{hex(f.substr(9)), hex(f), hex(f.substr(0, 12)), hex(f.substr(12))} << 2;
        // The 16-byte head has no line end, so the next frame joins it to a line of 40 bytes and
        // is lost with it. The frame after that decodes.
        QTest::newRow("head of a frame swallows the next") << QStringList{hex(f.substr(0, 16)), hex(f), hex(f)} << 1;
    }
    void framesOverTheLine() {
        QFETCH(QStringList, chunks);
        QFETCH(int, decoded);
        Pty pty;
        QVERIFY(pty.valid());
        Station station(pty.devicePath());
        station.comm.setPortOpen(true);
        sendChunks(pty, station, chunks);
        QCOMPARE(station.decoded, decoded);
        if (decoded > 0) {
            // The first two bytes give 31 * 256 + 65 = 8001, shown with five digits. The frequency
            // bytes give 34 * 256 + 46 = 8750, shown as 87.50.
            QCOMPARE(station.status.idText, std::string("08001"));
            QCOMPARE(station.status.frequencyText, std::string("87.50"));
            QVERIFY(station.status.raw.valid);
        }
    }

    void megabytesWithoutCrLfKeepTheIntakeBounded() {
        Pty pty;
        QVERIFY(pty.valid());
        Station station(pty.devicePath());
        station.comm.setPortOpen(true);
        const std::string noise(3 * 1024 * 1024, 'A');
        // The frame's CR LF ends the long line; only a read ending in CR LF ends a line, so
        // the next frame is sent once the station has read everything before it.
        Transmitter transmitter(pty.master(), noise + kFrame);
        // All 3145728 noise bytes and the 24 of the frame have to be read, which gets a longer
        // limit than kWait.
        QTRY_COMPARE_WITH_TIMEOUT(station.received, noise.size() + kFrame.size(), 60000);
        // The frame's bytes became the end of the long line, so they do not count as a frame, but
        // their CR LF has emptied the buffer.
        QCOMPARE(station.decoded, 0);
        QCOMPARE(station.intake.buffered(), std::size_t(0));
        QVERIFY2(station.largestBuffer <= TelemetryIntake::kBufferBound,
                 QByteArray::number(qulonglong(station.largestBuffer)));
        sendChunks(pty, station, {hex(kFrame)});
        QCOMPARE(station.decoded, 1);
        QCOMPARE(station.status.idText, std::string("08001"));
    }

    void lineSettingsAreRaw19200Baud8N1() {
        Pty pty;
        QVERIFY(pty.valid());
        MSComm comm([&](int) { return pty.devicePath(); });
        comm.setPortOpen(true);
        // Terminal settings belong to the device and not to one descriptor, so this second
        // descriptor shows what the component has set. O_NOCTTY keeps the device from becoming the
        // controlling terminal of the test.
        const int device = ::open(pty.devicePath().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY);
        QVERIFY(device >= 0);
        termios line{};
        const int got = ::tcgetattr(device, &line);
        ::close(device);
        QCOMPARE(got, 0);
        QCOMPARE(cfgetispeed(&line), speed_t(B19200));
        QCOMPARE(cfgetospeed(&line), speed_t(B19200));
        QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        // With ICANON input would be held back until a line end, with ECHO it would be sent back,
        // and with ISIG a byte such as 3 would raise a signal instead of arriving as data.
        QCOMPARE(line.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
        // ICRNL would turn the CR of the line end into LF, IXON would take bytes 17 and 19 as flow
        // control, and ISTRIP would cut 195 down to 67.
        QCOMPARE(line.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP), tcflag_t(0));
        QCOMPARE(line.c_oflag & OPOST, tcflag_t(0));
    }

    void outputSendsEveryByteInOrder() {
        Pty pty;
        QVERIFY(pty.valid());
        MSComm comm([&](int) { return pty.devicePath(); });
        comm.setPortOpen(true);
        // The length is passed because the text begins with a NUL, where a plain C string would
        // end.
        const std::string bytes("\x00\xFF\r\n\x80 SET\n\r", 10);
        comm.Output(bytes.substr(0, 4));
        comm.Output(bytes.substr(4));
        std::string arrived;
        // Output hands the bytes over at once: no event loop is needed for them to leave.
        for (int i = 0; i < 200 && arrived.size() < bytes.size(); ++i) {
            // The bytes may arrive in several parts. The loop gives up after 200 tries of 10 ms,
            // about two seconds, and the comparison then shows what is lacking.
            arrived += pty.readSent();
            if (arrived.size() < bytes.size()) QTest::qWait(10);
        }
        QCOMPARE(QByteArray::fromStdString(arrived), QByteArray::fromStdString(bytes));
    }

    void inputReturnsEverythingOnceAndReportsEventTwo() {
        Pty pty;
        QVERIFY(pty.valid());
        MSComm comm([&](int) { return pty.devicePath(); });
        QCOMPARE(comm.CommEvent(), 0);
        comm.setPortOpen(true);
        QSignalSpy onComm(&comm, &MSComm::OnComm);
        const std::string bytes("ab\0c", 4);
        QCOMPARE(::write(pty.master(), bytes.data(), bytes.size()), ssize_t(4));
        QVERIFY(onComm.wait(kWait));
        QCOMPARE(comm.CommEvent(), 2);
        std::string got = comm.Input();
        // The first notification may come when only some of the four bytes are there, so further
        // reads are added until they are complete.
        QTRY_VERIFY_WITH_TIMEOUT((got += comm.Input()).size() >= 4, kWait);
        QCOMPARE(got, bytes);
        // Input takes the characters out of the port, so another call finds none.
        QCOMPARE(comm.Input(), std::string());
    }

    void portNumberAndDevice() {
        // Ports count from 1 and the device names from 0.
        QCOMPARE(MSComm::defaultDevicePath(1), QString("/dev/ttyS0"));
        QCOMPARE(MSComm::defaultDevicePath(4), QString("/dev/ttyS3"));
        // Without a lookup function the component falls back to the default device path.
        MSComm plain(nullptr);
        QCOMPARE(int(plain.CommPort()), 1);
        QCOMPARE(plain.devicePath(), QString("/dev/ttyS0"));
        MSComm mapped([](int n) { return QString("/dev/ttyUSB%1").arg(n); });
        mapped.setCommPort(7);
        QCOMPARE(int(mapped.CommPort()), 7);
        QCOMPARE(mapped.devicePath(), QString("/dev/ttyUSB7"));

        SettingsStore store(dir_.filePath("ports.conf"));
        store.write("Ports", "2", "/dev/ttyACM0");
        // The key in the "Ports" section is the port number. Port 3 has no entry here and so gets
        // the default path.
        QCOMPARE(devicePathFromSettings(store, 2), QString("/dev/ttyACM0"));
        QCOMPARE(devicePathFromSettings(store, 3), QString("/dev/ttyS2"));
    }

    void openErrorsNameTheDevice_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        const QString missing = dir_.filePath("no-such-tty");
        const QString notATerminal = dir_.filePath("plain-file");
        // Opening for writing creates the file. It stays in the temporary folder after this object
        // is gone, so the test finds a path that exists but is no terminal.
        QFile file(notATerminal);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QTest::newRow("missing device") << missing << kErrInvalidPortNumber
                                        << "Invalid port number: " + missing + " does not exist";
        // The expected text stops after the path, because what follows is the reason given by the
        // system. The test therefore compares only the beginning.
        QTest::newRow("not a serial line")
            << notATerminal << kErrPortSetupFailed << "Port setup failed: " + notATerminal + ": ";
    }
    void openErrorsNameTheDevice() {
        QFETCH(QString, device);
        QFETCH(int, number);
        QFETCH(QString, description);
        MSComm comm([&](int) { return device; });
        try {
            comm.setPortOpen(true);
            QFAIL("the port opened");
        } catch (const StationError& e) {
            QCOMPARE(e.number(), number);
            QVERIFY2(QString::fromStdString(e.description()).startsWith(description), e.what());
        }
        // A failed open has to leave the port closed, not half open.
        QVERIFY(!comm.PortOpen());
    }

    void aDeviceInUseIsRefusedWithQtsReason() {
        Pty pty;
        QVERIFY(pty.valid());
        MSComm first([&](int) { return pty.devicePath(); });
        MSComm second([&](int) { return pty.devicePath(); });
        first.setPortOpen(true);
        try {
            second.setPortOpen(true);
            QFAIL("the device opened twice");
        } catch (const StationError& e) {
            QCOMPARE(e.number(), kErrPortOpenFailed);
            const QString text = QString::fromStdString(e.description());
            QVERIFY2(text.startsWith("Port open failed: " + pty.devicePath() + ": "), e.what());
            // Access rights are not what stops the second open, so the message must not send the
            // user to the dialout group.
            QVERIFY2(!text.contains("dialout"), e.what());
        }
        QVERIFY(first.PortOpen());
    }

    void misuseOfTheComponentIsAnError() {
        Pty pty;
        QVERIFY(pty.valid());
        MSComm comm([&](int) { return pty.devicePath(); });
        try {
            comm.Output("x");
            QFAIL("Output on a closed port");
        } catch (const StationError& e) {
            QCOMPARE(e.number(), kErrPortNotOpen);
            QCOMPARE(e.description(), std::string("The device is not open"));
        }
        comm.setPortOpen(false);  // closing a closed port is harmless
        comm.setPortOpen(true);
        QVERIFY(comm.PortOpen());
        // The two lambdas have different types, so both are wrapped in std::function to fit one
        // list.
        for (auto misuse : {std::function<void()>([&] { comm.setPortOpen(true); }),
                            std::function<void()>([&] { comm.setCommPort(2); })}) {
            try {
                misuse();
                QFAIL("accepted on an open port");
            } catch (const StationError& e) {
                QCOMPARE(e.number(), kErrPortAlreadyOpen);
                QCOMPARE(e.description(), std::string("Port already open"));
            }
        }
        // The refused change must not have altered the port number.
        QCOMPARE(int(comm.CommPort()), 1);
        comm.setPortOpen(false);
        QVERIFY(!comm.PortOpen());
        comm.setCommPort(2);
        QCOMPARE(int(comm.CommPort()), 2);
    }

    void losingTheDeviceClosesThePortOnce() {
        Pty pty;
        QVERIFY(pty.valid());
        MSComm comm([&](int) { return pty.devicePath(); });
        comm.setPortOpen(true);
        QSignalSpy lost(&comm, &MSComm::deviceLost);
        // Closing the master hangs up the device end, which stands in for a serial adapter being
        // pulled out.
        pty.closeMaster();
        QVERIFY(lost.wait(kWait));
        QVERIFY(!comm.PortOpen());
        // The signal's argument is a message, and it has to name the device that was lost.
        QVERIFY2(lost.first().first().toString().contains(pty.devicePath()),
                 qPrintable(lost.first().first().toString()));
        QTest::qWait(200);  // no second report arrives for the same loss
        QCOMPARE(lost.count(), 1);
    }
};

QTEST_GUILESS_MAIN(SerialLineTest)
#include "serial_line_test.moc"
