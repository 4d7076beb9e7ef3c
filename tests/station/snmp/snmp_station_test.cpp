// The real program registered with a private snmpd over AgentX (its own configuration and
// socket in a temporary folder, UDP on 127.0.0.1 at a free port, a read community and an SNMPv3
// authPriv user), fed frames on a pty: the sensor table gives the frames' values, decoded here
// on their own; blanked readings are unavailable; an overheat gives one txwatchAlarmRaised and,
// once cooled, one txwatchAlarmCleared at a private snmptrapd as a v2c trap and at another as
// an SNMPv3 inform; a master stopped and started again is found again by itself while every
// frame is still decoded; a master that starts after the station is found, and said once each
// way in the journal; a station without [Snmp] never maps net-snmp's library.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <memory>

#include "station_process.h"
#include "tests/support/pty_pair.h"

using namespace txwtest;

namespace {

// The identifiers are spelled out in numbers and begin with a dot, because the tests compare them
// as text with what the tools print under -On. These two are the value and status columns of the
// sensor table, to which a row index is added.
const QString kSensorValue = QStringLiteral(".1.3.6.1.2.1.99.1.1.1.4");
const QString kSensorStatus = QStringLiteral(".1.3.6.1.2.1.99.1.1.1.5");
const QString kStation = QStringLiteral(".1.3.6.1.4.1.8072.9999.88.1.1");
const QString kNotify = QStringLiteral(".1.3.6.1.4.1.8072.9999.88.1.3");
const QString kRaised = QStringLiteral(".1.3.6.1.4.1.8072.9999.88.0.1");
const QString kCleared = QStringLiteral(".1.3.6.1.4.1.8072.9999.88.0.2");

// With folders given, findExecutable looks only in these and not in PATH. The sbin ones matter
// because daemons are often installed there and an ordinary user's PATH may lack them.
QString program(const QString& name) {
    return QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
}

// Binding to port 0 lets the system choose. The socket closes on return and frees the port for the
// daemon, so a later call may give the same number. That is why the inform port is drawn again
// until it differs from the trap port.
quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Asks the condition first, then every 100 ms. A condition that runs a tool takes its own time, so
// the wait can last somewhat longer than ms.
bool waitFor(const std::function<bool()>& until, int ms) {
    QElapsedTimer t;
    t.start();
    while (!until()) {
        if (t.elapsed() > ms) return false;
        // qWait keeps the event loop turning, and with it the timer that sends the frames. A plain
        // sleep would silence the line and blank the station's readings.
        QTest::qWait(100);
    }
    return true;
}

QProcessEnvironment quietEnvironment(const QString& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MIBS", "");  // numeric identifiers only: no MIB files needed
    // The daemons keep their own state, such as SNMPv3 engine data, in this folder, so neither the
    // machine's nor an earlier run's is touched.
    env.insert("SNMP_PERSISTENT_DIR", dir + "/persist");
    // Points the tools at an empty folder, so settings of the machine or the user cannot change
    // how they ask or print.
    env.insert("SNMPCONFPATH", dir + "/client");
    return env;
}

void writeFile(const QString& path, const QString& text) {
    QFile f(path);
    // A failed QVERIFY leaves only this function, while the failure stays recorded for the running
    // test. The file is flushed when f goes out of scope, so a daemon started afterwards reads it
    // whole.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// One of the daemons in the foreground, its log in a file.
class Daemon {
public:
    Daemon(QString exe, QStringList args, QProcessEnvironment env) : exe_(std::move(exe)), args_(std::move(args)) {
        p_.setProcessEnvironment(env);
        // Output goes straight through to the test's own, so no unread pipe can fill up and block
        // the daemon.
        p_.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~Daemon() { stop(); }
    // True means the process exists, not that it already answers. Callers poll for an answer
    // afterwards.
    bool start() {
        p_.start(exe_, args_);
        return p_.waitForStarted(10000);
    }
    void stop() {
        // Makes a second stop harmless, as when the destructor runs after an explicit stop().
        if (p_.state() == QProcess::NotRunning) return;
        // SIGTERM first, so that the daemon can close its socket and write its state. It is killed
        // only after ten seconds without an exit.
        p_.terminate();
        if (!p_.waitForFinished(10000)) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }

private:
    QString exe_;
    QStringList args_;
    QProcess p_;
};

// The transmitter's side of the line: a frame every 100 ms with the temperature the test sets.
class Line {
public:
    Line() {
        frame_ = workedFrame();
        timer_.setInterval(100);
        // One tick writes one whole frame and counts it. Ticks come only while the event loop
        // runs, so the line also falls silent while a tool is awaited with waitForFinished.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            pty_.write(frame_);
            ++written_;
        });
    }
    QString path() const { return pty_.slavePath(); }
    void run(bool on) { on ? timer_.start() : timer_.stop(); }
    // Offsets 10 and 11 are positions 11 and 12 counted from 1, the pair that pairAt(f, 11) reads.
    // 500 is 0x01F4, stored as 0x01 and 0xF4. The change goes out with the next tick.
    void setTemperatureTenths(unsigned t) {
        frame_[10] = static_cast<char>(t >> 8);
        frame_[11] = static_cast<char>(t & 0xff);
    }
    long long written() const { return written_; }

private:
    // Members are destroyed from the last to the first, so the timer is gone before the frame and
    // the pty its callback uses.
    PtyPair pty_;
    std::string frame_;
    QTimer timer_;
    long long written_ = 0;
};

// A reading of the worked frame decoded here: two bytes, high first, at a 1-based position.
int pairAt(const std::string& frame, int position) {
    // The casts matter because char may be signed and a byte above 127 would count as negative.
    // For 8750 the bytes are 0x22 and 0x2E: 34 * 256 + 46.
    return static_cast<unsigned char>(frame[position - 1]) * 256 + static_cast<unsigned char>(frame[position]);
}

struct Trap {
    QString trapOid;
    QMap<QString, QString> values;  // oid -> value text as the tools print it
};

// Reads the whole log again on each call, so callers can poll it. A log that does not exist yet
// counts as no traps.
QList<Trap> trapsIn(const QString& log) {
    QFile f(log);
    QList<Trap> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    // The format2 lines in the receivers' settings begin each notification with NOTIFY. What the
    // daemon logs before the first one forms a block of its own and is dropped below for want of a
    // trap identifier.
    const QStringList blocks = QString::fromUtf8(f.readAll()).split(QStringLiteral("NOTIFY\n"), Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        Trap t;
        // The identifier of the latest assignment, which continuation lines are added to.
        QString last;
        for (const QString& line : block.split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(QStringLiteral(" = "));
            if (eq < 0) {  // a long hex string goes on over several lines
                if (!last.isEmpty()) t.values[last] += u' ' + line.trimmed();
                continue;
            }
            const QString oid = line.left(eq).trimmed();
            const QString value = line.mid(eq + 3).trimmed();
            // This is snmpTrapOID.0, the varbind in which v2c and v3 notifications carry their own
            // identity. Its value is printed as "OID: .1.3...", so the last word is the
            // identifier.
            if (oid == QStringLiteral(".1.3.6.1.6.3.1.1.4.1.0"))
                t.trapOid = value.section(u' ', -1);
            else
                t.values.insert(oid, value);
            last = oid;
        }
        if (!t.trapOid.isEmpty()) out.append(t);
    }
    return out;
}

// The octets of a string value as the tools print it: STRING: "text" or Hex-STRING: 74 65 ...
QByteArray octets(const QString& value) {
    // The opening STRING: and quote take 9 characters and the closing quote one more, hence size
    // minus 10.
    if (value.startsWith(QStringLiteral("STRING: \"")) && value.endsWith(u'"'))
        return value.mid(9, value.size() - 10).toUtf8();
    // The tools fall back to hex when a string holds bytes they do not print, as the degree sign's
    // are in the reading. fromHex skips the spaces between the pairs.
    if (value.startsWith(QStringLiteral("Hex-STRING: "))) return QByteArray::fromHex(value.mid(12).toLatin1());
    return {};
}

// The alarm's name is the first notify object. Matching it as well keeps out other alarms and the
// notifications snmpd sends on its own account.
int countOf(const QList<Trap>& traps, const QString& trapOid, const QString& alarm) {
    int n = 0;
    for (const Trap& t : traps)
        if (t.trapOid == trapOid && t.values.value(kNotify + ".1.0") == QStringLiteral("STRING: \"%1\"").arg(alarm))
            ++n;
    return n;
}

}  // namespace

class SnmpStationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sensorTableGivesTheFramesValues();
    void blankedReadingsAreUnavailable();
    void overheatNotifiesOnceEachWayAsTrapAndInform();
    void masterRestartedIsFoundAgainWithEveryFrameDecoded();
    void masterStartedAfterTheStationIsFoundAndSaidOnce();
    void onlyAStationWithSnmpMapsTheAgentLibrary();
    void cleanupTestCase();

private:
    QStringList snmp(const QString& tool, const QStringList& args, bool v3 = false, quint16 port = 0);
    // An empty string covers an unanswered request as well as an object that is absent, because
    // snmp() returns no lines for either.
    QString get(const QString& oid) {
        const QStringList out = snmp("snmpget", {oid});
        return out.isEmpty() ? QString() : out.first();
    }
    // The assignment destroys a previous daemon, which stops it, before start() runs, so the new
    // one finds the same port and socket path free.
    bool startMaster() { return (master_ = std::make_unique<Daemon>(snmpd_, masterArgs_, env_))->start(); }

    // Declared first and so destroyed last: the folder is removed after the processes that write
    // into it.
    QTemporaryDir dir_;
    QString snmpd_, snmptrapd_;
    QProcessEnvironment env_;
    QStringList masterArgs_;
    // The shared master's UDP port, used by snmp() when it is given port 0.
    quint16 port_ = 0;
    std::unique_ptr<Daemon> master_, trapd_, informd_;
    std::unique_ptr<Line> line_;
    std::unique_ptr<StationProcess> station_;
};

// Runs one client tool and returns its output lines, or none if it fails. The two credential sets
// match the read community and the user in snmpd.conf.
QStringList SnmpStationTest::snmp(const QString& tool, const QStringList& args, bool v3, quint16 port) {
    QProcess p;
    p.setProcessEnvironment(env_);
    QStringList all = v3 ? QStringList{"-v3", "-l",           "authPriv", "-u",  "watcher", "-a",          "SHA",
                                       "-A",  "watcherauth1", "-x",       "AES", "-X",      "watcherpriv1"}
                         : QStringList{"-v2c", "-c", "public"};
    // Numeric output is what the tests compare. Two seconds with one retry end an unanswered
    // request well within the 20 seconds allowed for the tool.
    all << "-On"
        << "-t"
        << "2"
        << "-r"
        << "1" << QStringLiteral("127.0.0.1:%1").arg(port ? port : port_) << args;
    p.start(program(tool), all);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    if (p.exitCode() != 0) return {};
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // For a missing object, v2c and v3 report success and print "No Such Object" or "No Such
    // Instance". Dropping those lines lets an empty result mean "not there" and a walk's size
    // count real rows.
    lines.removeIf([](const QString& l) { return l.contains(QStringLiteral("No Such")); });
    return lines;
}

void SnmpStationTest::initTestCase() {
    snmpd_ = program("snmpd");
    snmptrapd_ = program("snmptrapd");
    // A skip in initTestCase skips the whole class, so the tests below can rely on the tools being
    // there.
    if (snmpd_.isEmpty() || snmptrapd_.isEmpty() || program("snmpget").isEmpty())
        QSKIP("snmpd, snmptrapd or snmpget is not installed (Debian snmpd, snmptrapd, snmp)");
    QVERIFY(dir_.isValid());
    const QString d = dir_.path();
    QVERIFY(QDir().mkpath(d + "/persist") && QDir().mkpath(d + "/client") && QDir().mkpath(d + "/profile"));
    env_ = quietEnvironment(d);
    port_ = freeUdpPort();
    const quint16 trapPort = freeUdpPort();
    quint16 informPort = freeUdpPort();
    while (informPort == trapPort) informPort = freeUdpPort();
    // This one path goes into both snmpd.conf and the station's [Snmp] setting, which is how the
    // two meet.
    const QString socket = d + "/agentx";

    // The master takes in the station over the AgentX socket and passes each notification on
    // twice: through trap2sink as an unacknowledged v2c trap, and through trapsess with -Ci as an
    // SNMPv3 inform that waits for an answer.
    writeFile(d + "/snmpd.conf", QStringLiteral("agentaddress udp:127.0.0.1:%1\n"
                                                "master agentx\n"
                                                "agentXSocket %2\n"
                                                "agentXPerms 0600 0700\n"
                                                "rocommunity public 127.0.0.1\n"
                                                "createUser watcher SHA watcherauth1 AES watcherpriv1\n"
                                                "rouser watcher authPriv\n"
                                                "trap2sink 127.0.0.1:%3 public\n"
                                                "trapsess -Ci -v3 -u informer -l authPriv -a SHA -A informauth1 "
                                                "-x AES -X informpriv1 127.0.0.1:%4\n")
                                     .arg(port_)
                                     .arg(socket)
                                     .arg(trapPort)
                                     .arg(informPort));
    // The doubled backslashes leave \n for snmptrapd to interpret. NOTIFY is the mark trapsIn()
    // splits at, and %V puts each varbind that %v prints on its own line.
    writeFile(d + "/trapd.conf", "authCommunity log public\nformat2 NOTIFY\\n%V\\n%v\\n\n");
    // For an inform the receiver is the authoritative engine, so the user is created here without
    // naming the sender's engine.
    writeFile(d + "/informd.conf",
              "createUser informer SHA informauth1 AES informpriv1\nauthUser log informer priv\n"
              "format2 NOTIFY\\n%V\\n%v\\n\n");
    // -f keeps the daemon in the foreground, where QProcess can stop it. -C with -c makes it read
    // this configuration alone.
    masterArgs_ = {"-f", "-C", "-c", d + "/snmpd.conf", "-Lf", d + "/snmpd.log", "-p", d + "/snmpd.pid"};
    const auto trapdArgs = [&](const QString& name, quint16 port) {
        return QStringList{"-f",
                           "-C",
                           "-c",
                           d + "/" + name + ".conf",
                           "-On",
                           "-Lf",
                           d + "/" + name + ".log",
                           QStringLiteral("udp:127.0.0.1:%1").arg(port)};
    };
    // The receivers start before the master, so that they are up for what it sends.
    trapd_ = std::make_unique<Daemon>(snmptrapd_, trapdArgs("trapd", trapPort), env_);
    informd_ = std::make_unique<Daemon>(snmptrapd_, trapdArgs("informd", informPort), env_);
    QVERIFY(trapd_->start());
    QVERIFY(informd_->start());
    QVERIFY(startMaster());
    // A started process may not be listening yet, so sysName.0 is asked until it answers.
    QVERIFY2(waitFor([&] { return !get(".1.3.6.1.2.1.1.5.0").isEmpty(); }, 20000), "snmpd does not answer");

    // The line comes before the station because its pty path goes into the settings, which are
    // written before the program starts.
    line_ = std::make_unique<Line>();
    station_ = std::make_unique<StationProcess>(d + "/profile");
    txw::SettingsStore& s = station_->store();
    // Turns the serial port on and selects number 1, whose entry under Ports is the pty's path.
    s.write("Setting", "CommON", "1");
    s.write("Setting", "Comm Port", "1");
    s.write("Ports", "1", line_->path());
    s.write("Snmp", "AgentX", socket);
    s.write("Export", "StationName", "snmp site");
    // Only the temperature alarm, quick both ways; the worked frame is unlocked and its
    // reflected power is high.
    s.write("Alarms", "temperature/delay_on", "1");
    s.write("Alarms", "temperature/delay_off", "1");
    s.write("Alarms", "reflected/enabled", "false");
    s.write("Alarms", "unlock/enabled", "false");
    QVERIFY(station_->start());
    // Frames begin once the station runs. Its decoded count is later compared with differences in
    // written(), not with the total.
    line_->run(true);
    // One answer proves the whole path: a frame decoded, the agent registered and the master
    // passing the request on. The tests below start from this state.
    QVERIFY2(waitFor([&] { return get(kStation + ".5.0").endsWith(QStringLiteral("INTEGER: 1")); }, 30000),
             "the station's telemetry does not show through snmpd");
}

void SnmpStationTest::sensorTableGivesTheFramesValues() {
    // The expected numbers are worked out from the frame's bytes in this file, so a mistake in the
    // station's decoder cannot cancel itself out.
    const std::string f = workedFrame();
    // Frequency in 10 kHz, powers, temperature, voltage and current in tenths, then the levels.
    const int want[] = {pairAt(f, 4),  pairAt(f, 7),  pairAt(f, 9),  pairAt(f, 11), pairAt(f, 13),
                        pairAt(f, 15), pairAt(f, 17), pairAt(f, 19), pairAt(f, 21)};
    // Fixed numbers check pairAt and the positions themselves before they serve as the measure.
    QCOMPARE(want[0], 8750);   // 87.50 MHz
    QCOMPARE(want[1], 50000);  // 5000.0 W
    const QStringList walk = snmp("snmpwalk", {kSensorValue});
    // Has to hold before the loop indexes the lines. The rows are sensors 2 to 10, hence i + 2
    // below.
    QCOMPARE(walk.size(), 9);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(walk[i], QStringLiteral("%1.%2 = INTEGER: %3").arg(kSensorValue).arg(i + 2).arg(want[i]));
    // The scale and precision that make 8750 read 87.50 MHz.
    QCOMPARE(get(".1.3.6.1.2.1.99.1.1.1.2.2"), QStringLiteral(".1.3.6.1.2.1.99.1.1.1.2.2 = INTEGER: 11"));
    QCOMPARE(get(".1.3.6.1.2.1.99.1.1.1.3.2"), QStringLiteral(".1.3.6.1.2.1.99.1.1.1.3.2 = INTEGER: 2"));
    // The chassis carries the transmitter's identifier as its serial number, over SNMPv3 too.
    const QStringList serial = snmp("snmpget", {".1.3.6.1.2.1.47.1.1.1.1.11.1"}, true);
    // The identifier is the pair at position 1, padded with zeros to five digits as the station
    // does.
    QCOMPARE(
        serial,
        QStringList{
            QStringLiteral(".1.3.6.1.2.1.47.1.1.1.1.11.1 = STRING: \"%1\"").arg(pairAt(f, 1), 5, 10, QChar(u'0'))});
    QCOMPARE(snmp("snmpget", {kStation + ".1.0"}, true), QStringList{kStation + ".1.0 = STRING: \"snmp site\""});
}

void SnmpStationTest::blankedReadingsAreUnavailable() {
    // Confirms that all nine are ok beforehand, so the later change is due to the silent line.
    QCOMPARE(snmp("snmpwalk", {kSensorStatus}).filter(QStringLiteral("INTEGER: 1")).size(), 9);
    line_->run(false);
    // The watchdog blanks the readings after a silent tick.
    QVERIFY(waitFor([&] { return snmp("snmpwalk", {kSensorStatus}).filter(QStringLiteral("INTEGER: 2")).size() == 9; },
                    30000));
    QCOMPARE(get(kStation + ".5.0"), kStation + ".5.0 = INTEGER: 2");
    // The station and line are shared and the slots run in the order declared, so readings are
    // brought back before the next test.
    line_->run(true);
    QVERIFY(waitFor([&] { return snmp("snmpwalk", {kSensorStatus}).filter(QStringLiteral("INTEGER: 1")).size() == 9; },
                    30000));
}

void SnmpStationTest::overheatNotifiesOnceEachWayAsTrapAndInform() {
    const QString trapLog = dir_.path() + "/trapd.log";
    const QString informLog = dir_.path() + "/informd.log";
    line_->setTemperatureTenths(500);  // 50.0 C, above the 45.0 C threshold
    // Waits for at least one at both receivers. Whether it is exactly one is checked after the
    // extra wait, when a repeat would have had time to arrive.
    QVERIFY(waitFor(
        [&] {
            return countOf(trapsIn(trapLog), kRaised, "temperature") >= 1 &&
                   countOf(trapsIn(informLog), kRaised, "temperature") >= 1;
        },
        30000));
    // 30.0 C is well below the threshold. With the one-second delay_off set in initTestCase the
    // alarm clears soon.
    line_->setTemperatureTenths(300);
    QVERIFY(waitFor(
        [&] {
            return countOf(trapsIn(trapLog), kCleared, "temperature") >= 1 &&
                   countOf(trapsIn(informLog), kCleared, "temperature") >= 1;
        },
        30000));
    QTest::qWait(3000);  // nothing more comes
    for (const QString& log : {trapLog, informLog}) {
        const QList<Trap> traps = trapsIn(log);
        QCOMPARE(countOf(traps, kRaised, "temperature"), 1);
        QCOMPARE(countOf(traps, kCleared, "temperature"), 1);
        for (const Trap& t : traps) {
            // Only the raised temperature notification has its contents checked below.
            if (t.trapOid != kRaised || t.values.value(kNotify + ".1.0") != QStringLiteral("STRING: \"temperature\""))
                continue;
            QCOMPARE(t.values.value(kNotify + ".2.0"), QStringLiteral("INTEGER: 2"));  // critical
            QCOMPARE(QString::fromUtf8(octets(t.values.value(kNotify + ".3.0"))),
                     QStringLiteral("temperature 50.0 °C"));
            // DateAndTime is a string of binary octets, which the tools print in hex.
            QVERIFY(t.values.value(kNotify + ".4.0").startsWith(QStringLiteral("Hex-STRING: ")));
        }
    }
}

void SnmpStationTest::masterRestartedIsFoundAgainWithEveryFrameDecoded() {
    const QString frames = kStation + ".7.0";
    // The value follows the last space of the printed line, as 12 does in "Counter64: 12". An
    // unanswered request gives -1, which a real count never is.
    const auto decoded = [&] {
        const QString v = get(frames);
        return v.isEmpty() ? -1LL : v.section(u' ', -1).toLongLong();
    };
    // The line paused, the station caught up: the counts from here on must match.
    line_->run(false);
    long long before = -1;
    // Two equal readings 300 ms apart mean the station has worked off what was written. Without a
    // >= 0 two failed requests, both -1, would pass as equal.
    QVERIFY(waitFor(
        [&] {
            const long long a = decoded();
            QTest::qWait(300);
            before = decoded();
            return a >= 0 && a == before;
        },
        15000));
    // Taken while the line is still silent, so this count and "before" describe the same moment.
    const long long writtenBefore = line_->written();
    line_->run(true);

    master_->stop();
    // Makes sure the master is really gone, as otherwise the rest would show nothing about coming
    // back.
    QVERIFY(get(frames).isEmpty());
    QTest::qWait(6000);  // long enough for the agent to have failed several attempts
    QVERIFY(startMaster());
    QElapsedTimer back;
    back.start();
    // All nine rows are asked for, so it is the sensor table itself that must be registered again.
    QVERIFY2(waitFor([&] { return snmp("snmpwalk", {kSensorValue}).size() == 9; }, 15000),
             "the station did not register again within 15 s");
    qInfo("walk answered again %lld ms after snmpd was started", back.elapsed());

    // Stopped before the count is read, so that no frame is added between the subtraction and the
    // comparison.
    line_->run(false);
    const long long sent = line_->written() - writtenBefore;
    // The six-second wait alone allows about sixty frames. The limit makes sure that enough were
    // sent during the outage for the comparison to mean something.
    QVERIFY(sent > 20);
    // The station kept running, so its counter goes on from where it stood: with 120 before and 75
    // sent it must reach exactly 195. Waiting allows for frames still on their way.
    QVERIFY2(waitFor([&] { return decoded() == before + sent; }, 15000),
             qPrintable(QStringLiteral("decoded %1 of %2 frames").arg(decoded() - before).arg(sent)));
}

void SnmpStationTest::masterStartedAfterTheStationIsFoundAndSaidOnce() {
    const QString d = dir_.path();
    // A socket, port and profile of its own keep this station apart from the shared one, whose
    // master is running all the while.
    const QString socket = d + "/later-agentx";
    const quint16 port = freeUdpPort();
    writeFile(d + "/later.conf", QStringLiteral("agentaddress udp:127.0.0.1:%1\nmaster agentx\nagentXSocket %2\n"
                                                "agentXPerms 0600 0700\nrocommunity public 127.0.0.1\n")
                                     .arg(port)
                                     .arg(socket));
    const QString profile = d + "/later-profile";
    // Declared before the station, so the pty outlives the process reading from it.
    Line line;
    StationProcess station(profile);
    txw::SettingsStore& s = station.store();
    s.write("Setting", "CommON", "1");
    s.write("Setting", "Comm Port", "1");
    s.write("Ports", "1", line.path());
    s.write("Snmp", "AgentX", socket);
    QVERIFY(station.start());
    // The line runs although no master is there yet, so readings are on hand when the agent
    // registers.
    line.run(true);
    QTest::qWait(4000);  // the station has tried more than once by now

    Daemon later(snmpd_, {"-f", "-C", "-c", d + "/later.conf", "-Lf", d + "/later.log"}, env_);
    QVERIFY(later.start());
    // The port given here sends the walk to the later master. With the default of 0 it would ask
    // the shared one and pass at once.
    QVERIFY2(waitFor([&] { return snmp("snmpwalk", {kSensorValue}, false, port).size() == 9; }, 20000),
             "the station did not register with a master that started after it");

    // Said once each way in the journal, however many attempts failed.
    const auto events = [&] {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both folders lie in this station's profile, so the reader opens its journal and not the
        // user's.
        env.insert("XDG_CONFIG_HOME", profile + "/config");
        env.insert("XDG_STATE_HOME", profile + "/state");
        tool.setProcessEnvironment(env);
        tool.start(programDir() + "/txwatch-events", {"--kind", "snmp.*", "--csv"});
        tool.waitForFinished(20000);
        return QString::fromUtf8(tool.readAllStandardOutput());
    };
    QString csv;
    // The assignment keeps the text that satisfied the wait, and the counts below are made on it.
    // The commas on both sides match the kind as a whole field.
    QVERIFY(waitFor([&] { return (csv = events()).contains(QStringLiteral(",snmp.resumed,")); }, 15000));
    // Attempts had been failing for at least the four seconds waited above, so a station that
    // wrote one entry per attempt would exceed 1.
    QCOMPARE(csv.count(QStringLiteral(",snmp.error,")), 1);
    QCOMPARE(csv.count(QStringLiteral(",snmp.resumed,")), 1);
    // The journal entry has to name the socket, so that a reader can tell which address failed.
    QVERIFY2(csv.contains(socket), qPrintable(csv));
    ::kill(station.pid(), SIGTERM);
}

namespace {
// Linux lists each mapped library here by its path. A plain search finds the name whatever version
// follows it, and a file that cannot be opened counts as not mapped.
bool mapsNetSnmp(pid_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libnetsnmpagent.so");
}
}  // namespace

void SnmpStationTest::onlyAStationWithSnmpMapsTheAgentLibrary() {
    // The counterpart that gives the test its weight: it shows the search finds the library in a
    // station that uses it, so a miss below means it is absent.
    QVERIFY(mapsNetSnmp(station_->pid()));
    Line line;
    StationProcess plain(dir_.path() + "/plain-profile");
    // The same serial settings as the other stations and no Snmp entry, which is the one
    // difference that matters here.
    plain.store().write("Setting", "CommON", "1");
    plain.store().write("Setting", "Comm Port", "1");
    plain.store().write("Ports", "1", line.path());
    QVERIFY(plain.start());
    line.run(true);
    // Up and decoding: the status log is written after a serial frame.
    QVERIFY(waitFor([&] { return QFile::exists(plain.stateFolder() + "/Log-Vesk.txt"); }, 30000));
    // Asked only after a frame has been handled, so the answer is for a station at work and not
    // one still starting.
    QVERIFY(!mapsNetSnmp(plain.pid()));
    ::kill(plain.pid(), SIGTERM);
}

void SnmpStationTest::cleanupTestCase() {
    // The pointer is null when initTestCase returned early, for example because a tool was
    // missing.
    if (station_ && station_->running()) ::kill(station_->pid(), SIGTERM);
    // Taken down from the source of the messages to their receivers: the station, its master, then
    // the two trap daemons.
    station_.reset();
    master_.reset();
    trapd_.reset();
    informd_.reset();
}

// A core application without a display is enough, and its event loop drives the frame timer. The
// class is defined in this source file, so its moc output is included here.
QTEST_GUILESS_MAIN(SnmpStationTest)
#include "snmp_station_test.moc"
