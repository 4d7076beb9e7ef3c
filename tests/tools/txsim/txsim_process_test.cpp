// txsim as a program: a real pseudo-terminal read through the serial port class the station
// uses, a real loopback connection, real signals.
#include "tools/txsim/reading_model.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>

namespace {

// Starts the txsim program as a child process for each scenario and checks it from outside: its
// output lines, exit code, the symlink it makes and the bytes it sends. Sim owns the process and
// waits for its lines, while LineReader opens the link and cuts the stream into frames. A test
// waits for the "ready" or "listening" line before it connects, because the link or port is usable
// from then on. This constant limits each single wait, so a hung program fails a test instead of
// blocking it.
constexpr int kWaitMs = 20000;
constexpr int kFrameSize = 24;

// With the variable unset this yields "/txsim", which initTestCase then reports.
QString txsimPath() { return qEnvironmentVariable("TXWATCH_BIN_DIR") + "/txsim"; }

// Takes ints so that values above 127 can be listed without a narrowing error; zero bytes are
// kept, as each value is appended singly.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// One run of txsim with its stdout read line by line.
class Sim {
public:
    // start() returns at once, so a failed start shows up later, when a wait fails.
    explicit Sim(const QStringList& args) { proc.start(txsimPath(), args); }
    ~Sim() {
        // A failed QVERIFY returns from the test early and leaves the program running; it is
        // killed here so that it does not outlive the test.
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(kWaitMs);
        }
    }

    // Waits for a line that matches `pattern` and returns its match; lines before it are kept.
    QRegularExpressionMatch waitLine(const QString& pattern) {
        // The anchors make the pattern cover the whole line, so literal text with special
        // characters, such as a path, must be escaped by the caller.
        const QRegularExpression re("^" + pattern + "$");
        QDeadlineTimer deadline(kWaitMs);
        for (;;) {
            // Reading stops at the matching line. Later lines stay buffered for the next call, so
            // calls must follow the order in which the program prints.
            while (proc.canReadLine()) {
                const QString line = QString::fromUtf8(proc.readLine()).chopped(1);
                lines << line;
                if (auto m = re.match(line); m.hasMatch()) return m;
            }
            // The wait also fails when the program ends, so an early exit is noticed without using
            // up the full time.
            if (deadline.hasExpired() || !proc.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
        }
        // Past the end: take what is left so that the failure message shows it.
        lines << QString::fromUtf8(proc.readAllStandardOutput());
        return {};
    }

    QProcess proc;
    QStringList lines;
};

// A unique link name: the serial port class keeps lock files named after the port's last part.
QString linkIn(const QTemporaryDir& dir) {
    // Twelve hex digits of a fresh UUID keep two runs from sharing a lock file.
    return dir.filePath("tx-" + QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// The station's side of the line: the serial port class at 19200 8N1.
class LineReader {
public:
    explicit LineReader(const QString& path) {
        port.setPortName(path);
        // The chain stops at the first step that fails, so opened is true only if the port is open
        // and every setting was accepted.
        opened = port.open(QIODevice::ReadWrite) && port.setBaudRate(19200) && port.setDataBits(QSerialPort::Data8) &&
                 port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop);
    }

    // The next whole frame as received, or an empty array when none came in time.
    QByteArray nextFrame() {
        QDeadlineTimer deadline(kWaitMs);
        // Frames are cut by count, not by their line end. This works while reading starts on a
        // frame boundary and nothing but whole frames arrives; callers check the CR LF to notice a
        // shift.
        while (buffer.size() < kFrameSize && !deadline.hasExpired()) {
            if (port.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) buffer += port.readAll();
        }
        if (buffer.size() < kFrameSize) return {};
        const QByteArray frame = buffer.left(kFrameSize);
        // Bytes beyond the frame stay for the next call, since one read may bring more than 24.
        buffer.remove(0, kFrameSize);
        return frame;
    }

    // Reads frames until one satisfies `wanted`; every frame on the way must be whole.
    bool frameUntil(const std::function<bool(const QByteArray&)>& wanted) {
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            const QByteArray frame = nextFrame();
            // Catches a timeout as well, because the empty array from nextFrame has no line end.
            if (!frame.endsWith("\r\n")) return false;
            if (wanted(frame)) return true;
        }
        return false;
    }

    // write() merely queues the data; no event loop runs here, so the wait is what pushes it out.
    bool write(const QByteArray& data) { return port.write(data) == data.size() && port.waitForBytesWritten(kWaitMs); }

    QSerialPort port;
    QByteArray buffer;
    bool opened = false;
};

int word(const QByteArray& frame, int at) {
    // High byte first: 0x26, 0x8E gives 38 * 256 + 142 = 9870. Without the casts a signed char
    // would turn 0x8E negative and spoil the result.
    return static_cast<unsigned char>(frame[at]) << 8 | static_cast<unsigned char>(frame[at + 1]);
}

bool gone(const QString& path) {
    // exists() follows a symlink and is false for a dangling one, so a link left behind after its
    // terminal has closed is found by isSymLink() alone.
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
}

}  // namespace

// Qt Test runs the private slots as tests, with initTestCase first; if that fails, the others do
// not run. A slot ending in _data supplies the rows for the slot of the same name.
class TxsimProcessTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void serialLinkCarriesFramesAndCommands();
    void stopSignalRemovesTheLink_data();
    void stopSignalRemovesTheLink();
    void staleSymlinkIsReplaced();
    void fileAtTheLinkPathIsRefused();
    void framesOptionEndsAfterTheStationHasThem();
    void garbageKeepsGoodFramesWhole();
    void dropoutSkipsTicksAndResumes();
    void durationEndsTheRun();
    void tcpAnswersRequestsAndTakesSetpoints();
    void badCommandLine_data();
    void badCommandLine();
};

void TxsimProcessTest::initTestCase() {
    QVERIFY2(QFileInfo(txsimPath()).isExecutable(), qPrintable(txsimPath() + " is not there; set TXWATCH_BIN_DIR"));
}

void TxsimProcessTest::serialLinkCarriesFramesAndCommands() {
    QTemporaryDir dir;
    const QString link = linkIn(dir);
    Sim sim({"serial", "--link", link, "--rate", "20", "--seed", "7"});
    QVERIFY2(sim.waitLine("ready " + QRegularExpression::escape(link)).hasMatch(), qPrintable(sim.lines.join('\n')));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(link).symLinkTarget().startsWith("/dev/pts/"));

    LineReader reader(link);
    QVERIFY2(reader.opened, qPrintable(reader.port.errorString()));
    for (int i = 0; i < 3; ++i) {
        const QByteArray frame = reader.nextFrame();
        QCOMPARE(frame.size(), kFrameSize);
        QVERIFY(frame.endsWith("\r\n"));
        QCOMPARE(word(frame, 0), 1);     // identifier
        QCOMPARE(int(frame[2]), 1);      // on air
        QCOMPARE(word(frame, 3), 9870);  // 98.70 MHz
        QCOMPARE(int(frame[5]), 1);      // locked
    }

    // Power off, 100.00 MHz, 800 W, 20 W, 45 C.
    QVERIFY(reader.write("S0" + bytes({0x27, 0x10, 0x03, 0x20, 20, 45, 13})));
    // The bytes just written hold 0x2710 = 10000 hundredths of a MHz and 0x0320 = 800 W, high byte
    // first.
    QVERIFY(sim.waitLine("setpoints power=OFF freq=100.00 forward=800 reflect=20 temp=45").hasMatch());
    // Frames sent before the command took effect may still be queued with the old values, so the
    // test reads on until the new ones appear.
    QVERIFY(reader.frameUntil([](const QByteArray& f) { return word(f, 3) == 10000 && f[2] == 0; }));

    // Two bytes alone form an address, 1 * 256 + 2 = 258, which then replaces the identifier 1 at
    // the start of the frames.
    QVERIFY(reader.write(bytes({0x01, 0x02})));
    QVERIFY(sim.waitLine("address 258").hasMatch());
    QVERIFY(reader.frameUntil([](const QByteArray& f) { return word(f, 0) == 258; }));

    sim.proc.terminate();
    QVERIFY(sim.proc.waitForFinished(kWaitMs));
    // A process killed by an unhandled signal reports CrashExit, so NormalExit shows that SIGTERM,
    // sent by terminate(), was handled.
    QCOMPARE(sim.proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.proc.exitCode(), 0);
    QVERIFY(gone(link));
}

void TxsimProcessTest::stopSignalRemovesTheLink_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TxsimProcessTest::stopSignalRemovesTheLink() {
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    const QString link = linkIn(dir);
    Sim sim({"serial", "--link", link});
    QVERIFY(sim.waitLine("ready .*").hasMatch());
    QVERIFY(QFileInfo(link).isSymLink());
    // QProcess::terminate() sends nothing but SIGTERM, so the other signals need a direct kill().
    QCOMPARE(::kill(static_cast<pid_t>(sim.proc.processId()), signalNumber), 0);
    QVERIFY(sim.waitLine("end frames=\\d+").hasMatch());
    QVERIFY(sim.proc.waitForFinished(kWaitMs));
    QCOMPARE(sim.proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.proc.exitCode(), 0);
    QVERIFY(gone(link));
}

void TxsimProcessTest::staleSymlinkIsReplaced() {
    QTemporaryDir dir;
    const QString link = linkIn(dir);
    // The target does not exist, so this link is dangling, as one left by an earlier run would be.
    QVERIFY(QFile::link("/nonexistent/ttyS9", link));
    Sim sim({"serial", "--link", link});
    QVERIFY(sim.waitLine("ready .*").hasMatch());
    QVERIFY(QFileInfo(link).symLinkTarget().startsWith("/dev/pts/"));
    sim.proc.terminate();
    QVERIFY(sim.proc.waitForFinished(kWaitMs));
    QVERIFY(gone(link));
}

void TxsimProcessTest::fileAtTheLinkPathIsRefused() {
    QTemporaryDir dir;
    const QString path = linkIn(dir);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();

    Sim sim({"serial", "--link", path});
    QVERIFY(sim.proc.waitForFinished(kWaitMs));
    QCOMPARE(sim.proc.exitCode(), 2);
    const QString err = QString::fromUtf8(sim.proc.readAllStandardError());
    // One newline means that the refusal is a single line with nothing after it.
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.startsWith("txsim: " + path), qPrintable(err));
    // Reopened after the program has ended, to show that the file was neither replaced nor
    // truncated.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void TxsimProcessTest::framesOptionEndsAfterTheStationHasThem() {
    QTemporaryDir dir;
    const QString link = linkIn(dir);
    Sim sim({"serial", "--link", link, "--rate", "2", "--frames", "3"});
    QVERIFY(sim.waitLine("ready .*").hasMatch());
    LineReader reader(link);
    QVERIFY(reader.opened);
    for (int i = 0; i < 3; ++i) QVERIFY2(reader.nextFrame().endsWith("\r\n"), qPrintable(QString("frame %1").arg(i)));
    QVERIFY(sim.waitLine("end frames=3").hasMatch());
    QVERIFY(sim.proc.waitForFinished(kWaitMs));
    QCOMPARE(sim.proc.exitCode(), 0);
    // nextFrame keeps surplus bytes here, so an empty buffer means that nothing came along with
    // the third frame.
    QVERIFY(reader.buffer.isEmpty());
    QVERIFY(gone(link));
}

void TxsimProcessTest::garbageKeepsGoodFramesWhole() {
    QTemporaryDir dir;
    const QString link = linkIn(dir);
    Sim sim({"serial", "--link", link, "--rate", "10", "--seed", "3", "--scenario", "garbage"});
    QVERIFY(sim.waitLine("ready .*").hasMatch());
    LineReader reader(link);
    QVERIFY(reader.opened);

    // The station's intake: a line is a frame when it is 24 bytes long, and dropped otherwise.
    QByteArray collected;
    QList<QByteArray> frames;
    int dropped = 0;
    // Frames are gathered by line end here because garbage of varying length would put nextFrame's
    // counting out of step.
    connect(&reader.port, &QSerialPort::readyRead, this, [&] {
        collected += reader.port.readAll();
        // A line may arrive in pieces, so nothing is judged until the collected bytes end in CR
        // LF. Two lines that arrive together count as one dropped line, as their joint length is
        // not 24.
        if (!collected.endsWith("\r\n")) return;
        if (collected.size() == kFrameSize)
            frames << collected;
        else
            ++dropped;
        collected.clear();
    });
    // The macro runs the event loop while it waits, which lets readyRead reach the lambda.
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 10 && dropped >= 1, kWaitMs);
    for (const QByteArray& frame : frames) {
        QCOMPARE(word(frame, 0), 1);
        QCOMPARE(word(frame, 3), 9870);
        QCOMPARE(int(frame[5]), 1);
    }
}

void TxsimProcessTest::dropoutSkipsTicksAndResumes() {
    // At 20 frames/s, silent from 0.5 s for 1.5 s: ticks 0 to 9 go out, 10 to 39 do not, 40 on do.
    QTemporaryDir dir;
    const QString link = linkIn(dir);
    // --frames counts the frames sent, not the ticks: 10 before the silence and 4 after it make
    // 14.
    Sim sim({"serial", "--link", link, "--rate", "20", "--seed", "21", "--scenario", "dropout", "--dropout-after",
             "0.5", "--dropout-for", "1.5", "--frames", "14"});
    QVERIFY(sim.waitLine("ready .*").hasMatch());
    LineReader reader(link);
    QVERIFY(reader.opened);

    // The same seeded transmitter, stepped tick by tick: the readings go on during the silence.
    txsim::ReadingModel model(txsim::Scenario::Dropout, 21, {true, 9870, 500, 50, 50}, 1);
    std::vector<QByteArray> expected;
    // Silence covers ticks 0.5 * 20 = 10 up to, but not including, (0.5 + 1.5) * 20 = 40. Ticks 40
    // to 43 supply the last four of the 14 frames.
    for (int tick = 0; tick < 44; ++tick) {
        // Tick 0 shows the starting state, so the first step comes after it. The step must equal
        // one period at --rate 20, and silent ticks must be stepped too, or the later frames would
        // not match.
        if (tick > 0) model.step(1.0 / 20);
        if (tick < 10 || tick >= 40)
            expected.push_back(QByteArray::fromStdString(txsim::encodeTelemetryFrame(model.readings())));
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(reader.nextFrame() == expected[i], qPrintable(QString("frame %1").arg(i)));
    QVERIFY(sim.waitLine("end frames=14").hasMatch());
}

void TxsimProcessTest::durationEndsTheRun() {
    QTemporaryDir dir;
    const QString link = linkIn(dir);
    // No reader opens the link in this test, so the run has to end on time without a station.
    Sim sim({"serial", "--link", link, "--duration", "0.5"});
    QVERIFY(sim.waitLine("ready .*").hasMatch());
    QVERIFY(sim.proc.waitForFinished(kWaitMs));
    QCOMPARE(sim.proc.exitCode(), 0);
    QVERIFY(gone(link));
}

void TxsimProcessTest::tcpAnswersRequestsAndTakesSetpoints() {
    // Port 0 lets the system choose a free port; the number is then taken from the "listening"
    // line.
    Sim sim({"tcp", "--listen", "127.0.0.1:0", "--seed", "5", "--frames", "2"});
    const auto listening = sim.waitLine("listening 127\\.0\\.0\\.1:(\\d+)");
    QVERIFY2(listening.hasMatch(), qPrintable(sim.lines.join('\n')));
    const quint16 port = listening.captured(1).toUShort();
    // The six bytes are an IPv4 address and a port, 0x13 * 256 + 0x88 = 5000, which the "status"
    // line below repeats.
    const QByteArray request = "=vS" + bytes({192, 168, 1, 20, 0x13, 0x88}) + "\r\n     ";
    // The shape adds up to 48 characters: 20 up to the four-digit field, then seven times a space
    // and three digits. The read loop below stops at that length.
    const QRegularExpression replyShape(R"(^\d{5} [01] \d{5} [01] \d{4}( \d{3}){7}$)");

    // Like the station: connect, send one message, read, close.
    auto exchange = [&](const QByteArray& message, bool wantReply) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        // This text cannot match the reply's shape, so the check fails and prints the reason.
        if (!socket.waitForConnected(kWaitMs)) return QByteArray("no connection");
        socket.write(message);
        socket.waitForBytesWritten(kWaitMs);
        QByteArray reply;
        QDeadlineTimer deadline(kWaitMs);
        while (wantReply && reply.size() < 48 && !deadline.hasExpired() &&
               socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            reply += socket.readAll();
        return reply;
    };

    const QByteArray first = exchange(request, true);
    QVERIFY2(replyShape.match(QString::fromLatin1(first)).hasMatch(), first.constData());
    QVERIFY2(first.startsWith("00001 1 09870 1 "), first.constData());
    QVERIFY(sim.waitLine("status 192\\.168\\.1\\.20:5000").hasMatch());

    exchange("=v910" + bytes({0x27, 0x10, 0x01, 0xF4, 20, 45, 13, 10}), false);
    // Waiting for this line makes sure that the setpoints have been taken before the second
    // request asks for them.
    QVERIFY(sim.waitLine("setpoints power=OFF freq=100.00 forward=500 reflect=20 temp=45").hasMatch());

    const QByteArray second = exchange(request, true);
    QVERIFY2(replyShape.match(QString::fromLatin1(second)).hasMatch(), second.constData());
    QVERIFY2(second.startsWith("00001 0 10000 1 "), second.constData());

    // Two replies were asked for: the program ends by itself.
    QVERIFY(sim.waitLine("end frames=2").hasMatch());
    QVERIFY(sim.proc.waitForFinished(kWaitMs));
    QCOMPARE(sim.proc.exitCode(), 0);
}

void TxsimProcessTest::badCommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"tcp", "--bogus", "1"} << "txsim: unknown option --bogus";
    QTest::newRow("bad number") << QStringList{"tcp", "--seed", "x"} << "txsim: bad number for --seed: 'x'";
    // At 19200 baud with 10 bits per byte the line carries 1920 bytes a second, which is 80 frames
    // of 24 bytes; 81 is the first whole rate above that.
    QTest::newRow("rate above the line") << QStringList{"tcp", "--rate", "81"}
                                         << "txsim: --rate must be at least 0.01 and at most 80";
    QTest::newRow("no link") << QStringList{"serial"} << "txsim: serial needs --link PATH";
    QTest::newRow("no mode") << QStringList{} << "txsim: missing mode: serial or tcp (see --help)";
    // %DIR% and %BUSY% stand for values known only while the test runs; badCommandLine fills them
    // into both the arguments and the message.
    QTest::newRow("link in a missing folder")
        << QStringList{"serial", "--link", "%DIR%/missing/tx"}
        << "txsim: cannot create link %DIR%/missing/tx: No such file or directory";
    QTest::newRow("port in use") << QStringList{"tcp", "--listen", "127.0.0.1:%BUSY%"}
                                 << "txsim: cannot listen on 127.0.0.1:%BUSY%: ";
}

void TxsimProcessTest::badCommandLine() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QTcpServer busy;
    // Holds a port for the whole test, so that the "port in use" row finds it taken.
    QVERIFY(busy.listen(QHostAddress::LocalHost, 0));
    auto fill = [&](QString s) {
        // replace() changes the string in place, so the lambda works on its own copy.
        return s.replace("%DIR%", dir.path()).replace("%BUSY%", QString::number(busy.serverPort()));
    };
    for (QString& arg : args) arg = fill(arg);

    Sim sim(args);
    QVERIFY(sim.proc.waitForFinished(kWaitMs));
    QCOMPARE(sim.proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.proc.exitCode(), 2);
    const QString err = QString::fromUtf8(sim.proc.readAllStandardError());
    QCOMPARE(err.count('\n'), 1);
    // Compares the beginning only, because the "port in use" row leaves out the reason that
    // follows the colon.
    QVERIFY2(err.startsWith(fill(message)), qPrintable(err));
    // Empty output shows that no "ready" or "listening" line was printed before the refusal.
    QCOMPARE(sim.proc.readAllStandardOutput(), QByteArray());
}

// Supplies a main() with a QCoreApplication, enough for processes, sockets and serial ports
// without a display. The .moc include below is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TxsimProcessTest)
#include "txsim_process_test.moc"
