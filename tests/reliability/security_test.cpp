// Nobody gets in and nothing leaks out: the running program listens on no socket (also with the
// TCP link on), the file holding the login hash stays private to its owner when the station
// rewrites it, neither log ever holds the password or its hash, and a peer or a transmitter
// line that sends control characters or a megabyte at a time neither crashes the station nor
// makes it grow.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "line_station.h"
#include "proc_probe.h"
#include "station/shell/frm_login.h"
#include "station/core/login_credentials.h"
#include "station_process.h"
#include "tests/support/txsim_process.h"

using namespace txwtest;

namespace {

const std::string kUser = "Operator";
const std::string kPassword = "Tr4nsmit! pass";

int fileMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the process's file mode mask for the life of the object.
struct Umask {
    explicit Umask(mode_t m) : saved(::umask(m)) {}
    ~Umask() { ::umask(saved); }
    mode_t saved;
};

// Runs `until` with events flowing until it holds or `ms` pass.
template <typename Pred>
bool waitUntil(Pred until, int ms) {
    QElapsedTimer t;
    t.start();
    while (!until()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(50);
    }
    return true;
}

// A peer that answers every connection with `reply` and closes it.
class FloodPeer : public QObject {
public:
    explicit FloodPeer(QByteArray reply) : reply_(std::move(reply)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    s->write(reply_);
                    ++answered_;
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    int answered() const { return answered_; }
    bool listening() const { return server_.isListening(); }

private:
    QTcpServer server_;
    QByteArray reply_;
    int answered_ = 0;
};

// Bytes written to the line that nobody has read yet (the terminal side's input queue).
int unreadOnTheLine(const QString& terminal) {
    const int fd = ::open(QFile::encodeName(terminal).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int count = -1;
    if (fd >= 0) {
        ::ioctl(fd, TIOCINQ, &count);
        ::close(fd);
    }
    return count;
}

QByteArray controlCharacters(int size) {
    QByteArray junk(size, '\0');
    for (int i = 0; i < size; ++i) junk[i] = static_cast<char>(i % 32 == 13 ? 0x1b : i % 32);
    return junk;
}

// Answers the login dialog of "FM Set" with each password in turn, then the error box after
// a wrong one, until the dialog is gone.
class LoginAnswerer {
public:
    explicit LoginAnswerer(QStringList passwords) : passwords_(std::move(passwords)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { answer(); });
        timer_.start(20);
    }

private:
    // Every action is queued: a dialog opened by a click must not run inside this timer's slot,
    // or the timer could not fire again to answer it.
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QMetaObject::invokeMethod(box->button(QMessageBox::Ok), &QAbstractButton::click, Qt::QueuedConnection);
        } else if (auto* login = qobject_cast<txw::frmLogin*>(modal); login && !pending_) {
            if (passwords_.isEmpty()) {
                QMetaObject::invokeMethod(login, &txw::frmLogin::reject, Qt::QueuedConnection);
                return;
            }
            login->widgets().get<QLineEdit>("txtUserName")->setText(QString::fromStdString(kUser));
            login->widgets().get<QLineEdit>("txtPassword")->setText(passwords_.takeFirst());
            pending_ = true;
            QMetaObject::invokeMethod(
                login,
                [this, login] {
                    pending_ = false;
                    login->widgets().get<QPushButton>("cmdOK")->click();
                },
                Qt::QueuedConnection);
        }
    }
    bool pending_ = false;
    QTimer timer_;
    QStringList passwords_;
};

}  // namespace

class SecurityTest : public QObject {
    Q_OBJECT
private slots:
    void listeningSocketsAreSeen();
    void stationListensOnNoSocket_data();
    void stationListensOnNoSocket();
    void loginFileStaysPrivateWhenTheStationRewritesIt();
    void logsNeverHoldThePasswordOrItsHash();
    void floodOfJunkKeepsTheStationBoundedAndShowing_data();
    void floodOfJunkKeepsTheStationBoundedAndShowing();
};

// The probe itself finds a socket that does listen, so an empty answer below means something.
void SecurityTest::listeningSocketsAreSeen() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QCOMPARE(listeningSockets(::getpid()).size(), 1);
    QVERIFY(listeningSockets(::getpid())
                .first()
                .endsWith(QStringLiteral(":%1").arg(server.serverPort(), 4, 16, QLatin1Char('0')).toUpper()));
}

void SecurityTest::stationListensOnNoSocket_data() {
    QTest::addColumn<bool>("tcpLink");
    QTest::newRow("links off") << false;
    QTest::newRow("TCP link polling a peer") << true;
}

void SecurityTest::stationListensOnNoSocket() {
    QFETCH(bool, tcpLink);
    QTemporaryDir dir;
    StationProcess station(dir.path());
    std::unique_ptr<TxSimProcess> peer;
    if (tcpLink) {
        peer = std::make_unique<TxSimProcess>(QStringList{"tcp", "--listen", "127.0.0.1:0"}, "^listening ");
        QVERIFY(peer->started());
        station.store().write("Setting", "TCPON", "1");
        station.store().write("Setting", "IP", "127.0.0.1");
        station.store().write("Setting", "PORT", peer->firstLine().section(':', -1));
    }
    QVERIFY(station.start());
    if (tcpLink) {
        // A second poll proves the link keeps running while we look.
        QVERIFY(!peer->waitForLine(QRegularExpression("^status "), kLong).isEmpty());
        QVERIFY(waitUntil([&] { return peer->countLines(QRegularExpression("^status ")) >= 2; }, kLong));
    } else {
        QVERIFY(waitUntil([&] { return openDescriptors(station.pid()) > 3; }, kLong));
        QTest::qWait(2500);  // past the time a first poll would have run
    }
    QVERIFY(station.running());
    QCOMPARE(listeningSockets(station.pid()), QStringList());
}

// The settings file is rewritten whole by every write; the owner-only mode must survive it.
void SecurityTest::loginFileStaysPrivateWhenTheStationRewritesIt() {
    const Umask open(022);
    LineStation s;
    const QString path = s.f.store().path();
    txw::setLogin(s.f.store(), kUser, kPassword);
    QCOMPARE(fileMode(path), 0600);
    const QByteArray hash = s.f.store().read("Login", "PasswordHash", QString()).toLatin1();
    QVERIFY(hash.startsWith("$argon2id$"));

    // The login makes SET an admin's action; this one is logged in and needs no question.
    s.f.setting("ConfirmSet", "false", "Control");
    s.f.window().station().session().begin(QString::fromStdString(kUser), txw::OperatorRole::Admin);
    s.f.window().sendClick();  // "SET": the frame goes out, the set-points are stored
    QVERIFY(s.line.pty().readAvailable(kLong).size() > 0);
    QCOMPARE(s.f.store().read("Setting", "SETFREQ", QString()), QString("100.00"));
    QCOMPARE(fileMode(path), 0600);
    QCOMPARE(s.f.store().read("Login", "PasswordHash", QString()).toLatin1(), hash);
    QCOMPARE(txw::checkLogin(s.f.store(), kUser, kPassword), txw::LoginCheck::Ok);
}

void SecurityTest::logsNeverHoldThePasswordOrItsHash() {
    // A peer of its own process: the station holds its thread around a send, so a peer
    // answering from the test's thread would never be heard.
    TxSimProcess peer(QStringList{"tcp", "--listen", "127.0.0.1:0"}, "^listening ");
    QVERIFY(peer.started());
    LineStation s([&](StationFixture& f) {
        f.setting("TCPON", "1");
        f.setting("IP", "127.0.0.1");
        f.setting("PORT", peer.firstLine().section(':', -1));
    });
    txw::setLogin(s.f.store(), kUser, kPassword);
    const QByteArray hash = s.f.store().read("Login", "PasswordHash", QString()).toLatin1();
    auto& w = s.f.window();
    {
        const LoginAnswerer answers({"wrong " + QString::fromStdString(kPassword), QString::fromStdString(kPassword)});
        w.fmSetCommand();
    }
    QVERIFY(sendAndWaitShown(w, s.line.pty(), workedFrame()));
    QVERIFY(waitUntil([&] { return QFile::exists(s.f.messageLogPath()); }, kLong));
    const QByteArray logs = readAll(s.f.statusLogPath()) + readAll(s.f.messageLogPath());
    QVERIFY(logs.contains("87.50"));
    for (const QByteArray& secret : {QByteArray::fromStdString(kPassword), hash, hash.mid(hash.lastIndexOf('$') + 1)})
        QVERIFY2(!logs.contains(secret), secret.constData());
}

void SecurityTest::floodOfJunkKeepsTheStationBoundedAndShowing_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("control characters") << controlCharacters(4096) << controlCharacters(4096);
    QTest::newRow("a megabyte at a time") << QByteArray(1 << 20, 'A') << QByteArray(1 << 20, '7');
    QTest::newRow("a megabyte of control characters") << controlCharacters(1 << 20) << controlCharacters(1 << 20);
}

// The real program against a peer and a line that flood it; the status log keeps being
// replaced for the good frames in between, and the resident memory levels off.
void SecurityTest::floodOfJunkKeepsTheStationBoundedAndShowing() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, line);
    FloodPeer peer(reply);
    QVERIFY(peer.listening());
    QTemporaryDir dir;
    PtyPair pty;
    const QString link = dir.path() + "/ttyTX";
    QVERIFY(QFile::link(pty.slavePath(), link));
    StationProcess station(dir.path());
    station.store().write("Setting", "CommON", "1");
    station.store().write("Setting", "Comm Port", "1");
    station.store().write("Ports", "1", link);
    station.store().write("Setting", "TCPON", "1");
    station.store().write("Setting", "IP", "127.0.0.1");
    station.store().write("Setting", "PORT", QString::number(peer.port()));
    FileEventCounter log(station.stateFolder(), "Log-Vesk.txt");
    QVERIFY(log.valid());
    QVERIFY(station.start());
    QVERIFY(waitUntil([&] { return descriptorTargets(station.pid()).contains(pty.slavePath()); }, kLong));

    const auto round = [&](int n) {
        const std::uint64_t before = log.replacements();
        pty.write(line.toStdString());
        pty.write("\r\n");
        // The junk line ends only where a read ends: the frame must come in a read of its own.
        // Written bytes reach the terminal side's queue a moment later, so the queue must stay
        // empty for a while before it proves that the station has read everything.
        int emptyChecks = 0;
        QVERIFY(waitUntil(
            [&] {
                emptyChecks = unreadOnTheLine(pty.slavePath()) == 0 ? emptyChecks + 1 : 0;
                return emptyChecks >= 5;
            },
            kLong));
        pty.write(workedFrame());
        const bool shown = waitUntil(
            [&] {
                log.poll(0);
                return log.replacements() > before;
            },
            kLong);
        QVERIFY2(shown, qPrintable(QString("round %1: the frame after the junk was not shown").arg(n)));
        pty.readAvailable();  // nothing is written back, but never let the line fill up
    };
    for (int n = 0; n < 3; ++n) round(n);
    QVERIFY(waitUntil([&] { return peer.answered() >= 2; }, kLong));
    const long early = residentKiB(station.pid()).value_or(-1);
    for (int n = 3; n < 12; ++n) round(n);
    QVERIFY(waitUntil([&, seen = peer.answered()] { return peer.answered() >= seen + 2; }, kLong));
    QVERIFY(station.running());
    const long late = residentKiB(station.pid()).value_or(-1);
    qInfo("resident memory %ld KiB after 3 rounds, %ld KiB after 12", early, late);
    // A megabyte kept per round would add 9 MiB here; settling caches stay well below that.
    QVERIFY2(late < early + 6 * 1024, qPrintable(QString("RSS %1 KiB -> %2 KiB").arg(early).arg(late)));
}

QTEST_MAIN(SecurityTest)
#include "security_test.moc"
