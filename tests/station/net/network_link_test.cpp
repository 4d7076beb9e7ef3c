// The status polls and the handling of the peer's replies, against real loopback peers.
#include "station/net/network_link.h"

#include "station/setpoints/status_request.h"
#include "tests/support/loopback_peer.h"
#include "tests/station/net/station_fakes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using txw::Link;
using txw::NetworkLink;
using txw::TxStatus;
using txw::test::FakeStation;
using txw::test::kExampleReply;
using txw::test::LoopbackPeer;
using txw::test::RecordedHolds;
using txw::test::RecordingPrintSink;

namespace {

// Maps each byte to the character with the same code, so raw request bytes can be compared with a
// printed line. The length is passed explicitly; a NUL inside the bytes would otherwise end the
// text early.
QString latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Gives no answer for fewer than 16 bytes and `reply` from 16 bytes on. The text is captured by
// value because the returned function outlives the parameter.
LoopbackPeer::Answer answerStatusRequestsWith(std::string reply) {
    return [reply](const std::string& got) -> std::optional<std::string> {
        if (got.size() < 16) {
            return std::nullopt;
        }
        return reply;
    };
}

struct Readings {
    const char* id;
    bool onAir;
    const char* freq;
    bool lock;
    const char* forward;
    const char* reflect;
    const char* temp;
    const char* volt;
    const char* current;
    const char* mod;
    const char* left;
    const char* right;
};

const Readings kExampleReadings{"00012", true, "98.70", true, "50.0", "1.2", "32.5", "48.0", "10.5", "85", "72", "70"};

// Stops at the first difference, and QCOMPARE then leaves just this helper: the failure is
// recorded but the calling test runs on. The raw part of the status is not compared here, so tests
// that need it check `raw.valid` themselves.
void compareReadings(const TxStatus& s, const Readings& r) {
    QCOMPARE(s.idText, std::string(r.id));
    QCOMPARE(s.onAir, r.onAir);
    QCOMPARE(s.frequencyText, std::string(r.freq));
    QCOMPARE(s.frequencyLocked, r.lock);
    QCOMPARE(s.forwardText, std::string(r.forward));
    QCOMPARE(s.reflectedText, std::string(r.reflect));
    QCOMPARE(s.temperatureText, std::string(r.temp));
    QCOMPARE(s.voltageText, std::string(r.volt));
    QCOMPARE(s.currentText, std::string(r.current));
    QCOMPARE(s.modulationText, std::string(r.mod));
    QCOMPARE(s.audioLeftText, std::string(r.left));
    QCOMPARE(s.audioRightText, std::string(r.right));
}

}  // namespace

class NetworkLinkTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    std::unique_ptr<FakeStation> station_;
    std::unique_ptr<RecordingPrintSink> print_;
    std::unique_ptr<RecordedHolds> holds_;
    std::unique_ptr<NetworkLink> link_;

    // Needs the fakes that `init()` made. The pause function looks up `beforeReturn` at each
    // pause, so a test may install its wait before or after this call.
    NetworkLink& makeLink() {
        txw::LinkEnv env;
        env.holdThread = holds_->hold();
        link_ = std::make_unique<NetworkLink>(*station_, *print_, txw::statusRequest(txw::InstallConstants{}), env);
        return *link_;
    }

    // The pause after a send waits until the peer has answered, so that the answer is there
    // when the exchange looks for it (as it is for a peer that answers within half a second).
    void pausesWaitFor(const LoopbackPeer& peer) {
        // A fixed count of 1 fits one exchange; a test with repeated polls needs a count that
        // grows. The peer is held by reference and must outlive the exchange.
        holds_->beforeReturn = [&peer](int) { peer.waitForAnswers(1); };
    }

    void pointTcpAt(const LoopbackPeer& peer) {
        station_->stationSettings.tcpHost = "127.0.0.1";
        station_->stationSettings.tcpPort = peer.portText();
    }

    QString pageOf(const std::string& reply) const {
        return QStringLiteral("Connected to 127.0.0.1[7]|send >") + latin1(txw::test::kDefaultStatusRequest) + u'|' +
               latin1(reply) + QStringLiteral("|Closed");
    }

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        // Both XDG folders are moved into the temporary folder before the first station or link
        // exists, so code that follows them does not touch the user's own configuration or state.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(home_.filePath(QStringLiteral("state"))));
    }

    // Runs before each test function and each data row. Message logs are appended to and the
    // folder is shared, so a running number (logs-1.txt, logs-2.txt) gives every run an empty log.
    void init() {
        static int round = 0;
        station_ = std::make_unique<FakeStation>(home_.filePath(QStringLiteral("logs-%1.txt").arg(++round)));
        print_ = std::make_unique<RecordingPrintSink>();
        holds_ = std::make_unique<RecordedHolds>();
    }

    // The link goes first, while its station and print sink still exist; the next `init()`
    // replaces those and would leave a surviving link with dangling references.
    void cleanup() { link_.reset(); }

    void bothPollsStartStopped() {
        NetworkLink& link = makeLink();
        QVERIFY(!link.TMgetTCP().isActive());
        QVERIFY(!link.TMgetDDNS().isActive());
        QCOMPARE(link.TMgetTCP().interval(), 2000);
        QCOMPARE(link.TMgetDDNS().interval(), 3000);
        QCOMPARE(link.vReplyMode(), std::uint8_t(0));
    }

    void aTcpPollShowsAndLogsTheReply() {
        LoopbackPeer peer({answerStatusRequestsWith(kExampleReply)});
        pointTcpAt(peer);
        pausesWaitFor(peer);
        NetworkLink& link = makeLink();
        // Starting the timer first gives the check in onShow something to prove: the tick itself
        // must have stopped a running timer.
        link.startTcpPoll();
        bool heldDuringTick = false;
        // onShow runs inside the tick, when the decoded reply is displayed, so it can catch the
        // timer stopped and the poll marked in progress; both are over when the tick returns. With
        // no display the flag stays false and the test fails.
        station_->onShow = [&] { heldDuringTick = !link.TMgetTCP().isActive() && link.pollInProgress(Link::Tcp); };

        link.TMgetTCP_Timer();

        QCOMPARE(peer.received(), std::vector<std::string>{txw::test::kDefaultStatusRequest});
        compareReadings(station_->readings, kExampleReadings);
        QVERIFY(station_->readings.raw.valid);
        QCOMPARE(station_->shows, 1);
        QVERIFY(heldDuringTick);
        QCOMPARE(station_->messageLog(), QByteArray(kExampleReply) + "\r\n");
        QCOMPARE(print_->pages.size(), std::size_t(1));
        QCOMPARE(print_->pages[0].join(u'|'), pageOf(kExampleReply));
        QCOMPARE(link.vReplyMode(), std::uint8_t(0));
        QVERIFY(station_->boxes.empty());
        QVERIFY(link.TMgetTCP().isActive());
        QVERIFY(!link.pollInProgress(Link::Tcp));
        QVERIFY(!link.TMgetDDNS().isActive());
    }

    // Here the event loop fires the ticks, which shows that a tick restarts its own timer: a
    // second display needs a second tick.
    void theTimerRunsThePollAgainAndAgain() {
        LoopbackPeer peer({answerStatusRequestsWith(kExampleReply)});
        pointTcpAt(peer);
        NetworkLink& link = makeLink();
        // Each tick starts a page; its pauses wait for that tick's answer.
        holds_->beforeReturn = [&](int) { peer.waitForAnswers(int(print_->pages.size())); };
        link.TMgetTCP().setInterval(10);
        link.startTcpPoll();
        QTRY_VERIFY_WITH_TIMEOUT(station_->shows >= 2, 30000);
        link.togglePoll();
        QVERIFY(!link.TMgetTCP().isActive());
        for (const std::string& request : peer.received()) {
            QCOMPARE(request, txw::test::kDefaultStatusRequest);
        }
    }

    void aDdnsPollLooksUpItsName() {
        LoopbackPeer peer({answerStatusRequestsWith(kExampleReply)});
        station_->stationSettings.ddnsHost = "localhost";
        station_->stationSettings.ddnsPort = peer.portText();
        pausesWaitFor(peer);
        NetworkLink& link = makeLink();

        link.TMgetDDNS_Timer();

        QCOMPARE(peer.received(), std::vector<std::string>{txw::test::kDefaultStatusRequest});
        compareReadings(station_->readings, kExampleReadings);
        QCOMPARE(print_->pages[0].join(u'|'), pageOf(kExampleReply));
        QVERIFY(station_->reports.isEmpty());
        QVERIFY(link.TMgetDDNS().isActive());
        QVERIFY(!link.TMgetTCP().isActive());
    }

    // 999 exceeds the 255 that one part of an IPv4 address can hold. The failed lookup does not
    // end the tick: it still tries to send, leaves the reply expected (mode 2) and restarts the
    // timer.
    void aFaultyDdnsNameIsReportedAndThePollGoesOn() {
        station_->stationSettings.ddnsHost = "1.2.3.999";
        station_->stationSettings.ddnsPort = "5000";
        NetworkLink& link = makeLink();

        link.TMgetDDNS_Timer();

        QCOMPARE(station_->reports.size(), 1);
        QVERIFY2(station_->reports[0].contains(QStringLiteral("Form1-get_ip")), qPrintable(station_->reports[0]));
        QCOMPARE(print_->allLines().at(0), QStringLiteral("Error[9]"));
        QVERIFY(print_->allLines().at(1).startsWith(QStringLiteral("can't send >=vS")));
        QCOMPARE(link.vReplyMode(), std::uint8_t(2));
        QVERIFY(link.TMgetDDNS().isActive());
    }

    // Three ticks give one report and two print lines: the first tick reports, and the second and
    // third print a line instead. settingsLoaded() re-arms the report, so the fourth tick brings
    // the count to 2.
    void aFaultyDdnsNameShowsItsBoxOncePerSettingsLoad() {
        station_->stationSettings.ddnsHost = "1.2.3.999";
        station_->stationSettings.ddnsPort = "5000";
        NetworkLink& link = makeLink();
        link.TMgetDDNS_Timer();
        link.TMgetDDNS_Timer();
        link.TMgetDDNS_Timer();
        QCOMPARE(station_->reports.size(), 1);
        // The later ticks leave one line each on the print area, naming the host.
        const QStringList lines = print_->allLines().filter(QStringLiteral("dynamic-DNS host 1.2.3.999"));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("Error ")), qPrintable(lines[0]));
        link.settingsLoaded();  // the operator saved the settings again: tell once more
        link.TMgetDDNS_Timer();
        QCOMPARE(station_->reports.size(), 2);
    }

    // The peer takes the connection but has no answer to give. Mode 2 survives the exchange, so a
    // later arrival would still be decoded, and the page has one line fewer than that of an
    // answered poll.
    void anUnansweredPollLeavesTheReplyExpected() {
        LoopbackPeer peer({});
        pointTcpAt(peer);
        NetworkLink& link = makeLink();
        link.TMgetTCP_Timer();
        QCOMPARE(link.vReplyMode(), std::uint8_t(2));
        QCOMPARE(station_->shows, 0);
        QCOMPARE(print_->allLines().size(), 3);
    }

    void command5TogglesOnlyTheTcpPoll() {
        NetworkLink& link = makeLink();
        link.startDdnsPoll();
        link.togglePoll();
        QVERIFY(link.TMgetTCP().isActive());
        link.togglePoll();
        QVERIFY(!link.TMgetTCP().isActive());
        QVERIFY(link.TMgetDDNS().isActive());
    }

    void replies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("readings");  // index into the table below
        QTest::newRow("worked example") << QString::fromLatin1(kExampleReply) << 0;
        QTest::newRow("short reply") << QStringLiteral("00012,1,") << 1;
        // The extra line end changes no reading but stays in the printed line and in the log,
        // which then ends in two line ends, the reply's own and the appended one.
        QTest::newRow("longer than the table") << QString::fromLatin1(kExampleReply) + "\r\n" << 0;
    }

    // An arrival decodes only while a reply is expected, and afterwards none is.
    void replies() {
        QFETCH(QString, reply);
        QFETCH(int, readings);
        const Readings table[] = {kExampleReadings,
                                  {"00012", true, "0.00", false, "0.0", "0.0", "0.0", "0.0", "0.0", "0", "0", "0"}};
        LoopbackPeer peer({});
        NetworkLink& link = makeLink();
        QSignalSpy arrivals(&link.winsock(), &txw::Winsock2::DataArrival);
        link.clientLink().connectTo("127.0.0.1", peer.portText());
        QVERIFY(peer.waitForConnections(1));
        const std::string text = reply.toStdString();

        // Takes the place of a poll's send: without it the arrival would be dropped, as the second
        // half of this test shows.
        link.expectStatusReply();
        peer.sendOnLatest(text);
        QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 1, 10000);
        compareReadings(station_->readings, table[readings]);
        QVERIFY(station_->readings.raw.valid);
        QCOMPARE(print_->allLines().back(), reply);
        QCOMPARE(link.vReplyMode(), std::uint8_t(0));

        // Not expected any more: taken and dropped.
        station_->readings = TxStatus{};
        peer.sendOnLatest(kExampleReply);
        QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 2, 10000);
        // An empty read shows that the unexpected data was taken out of the socket's buffer, so it
        // cannot end up in front of a later reply.
        QCOMPARE(link.winsock().GetData(), std::string());
        QCOMPARE(station_->readings.idText, std::string());
        QCOMPARE(station_->shows, 1);
        QCOMPARE(station_->messageLog(), QByteArray::fromStdString(text) + "\r\n");
    }

    void aReplySplitInTwoIsDecodedFromItsFirstPart() {
        LoopbackPeer peer({});
        NetworkLink& link = makeLink();
        QSignalSpy arrivals(&link.winsock(), &txw::Winsock2::DataArrival);
        link.clientLink().connectTo("127.0.0.1", peer.portText());
        QVERIFY(peer.waitForConnections(1));
        const std::string whole = kExampleReply;

        link.expectStatusReply();
        peer.sendOnLatest(whole.substr(0, 20));
        // The rest is sent only after the first part has arrived; sent at once, both parts could
        // be delivered as one arrival.
        QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 1, 10000);
        peer.sendOnLatest(whole.substr(20));
        QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 2, 10000);

        // The first 20 characters reach to the end of the forward reading, so 50.0 is read and the
        // later readings are zero. The first part already used up the expectation, so the rest is
        // dropped.
        compareReadings(station_->readings,
                        {"00012", true, "98.70", true, "50.0", "0.0", "0.0", "0.0", "0.0", "0", "0", "0"});
        QCOMPARE(station_->shows, 1);
        QCOMPARE(station_->messageLog(), QByteArray::fromStdString(whole.substr(0, 20)) + "\r\n");
    }

    void aFailingMessageLogIsShownAndTheReplyStaysExpected() {
        station_->logPath = txw::test::pathBeneathAPlainFile(home_.path(), QStringLiteral("logs.txt"));
        LoopbackPeer peer({});
        NetworkLink& link = makeLink();
        QSignalSpy arrivals(&link.winsock(), &txw::Winsock2::DataArrival);
        link.clientLink().connectTo("127.0.0.1", peer.portText());
        QVERIFY(peer.waitForConnections(1));

        link.expectStatusReply();
        peer.sendOnLatest(kExampleReply);
        QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 1, 10000);

        QCOMPARE(station_->boxes.size(), std::size_t(1));
        QCOMPARE(station_->boxes[0].title, QStringLiteral("Vesk"));
        QVERIFY2(station_->boxes[0].text.contains(QStringLiteral("plain-file")), qPrintable(station_->boxes[0].text));
        // Readings are decoded and shown before the log is written, so they are there despite the
        // failure. The expectation is not cleared when the write fails: mode stays 2 and the next
        // arrival would be decoded too.
        compareReadings(station_->readings, kExampleReadings);
        QCOMPARE(station_->shows, 1);
        QCOMPARE(link.vReplyMode(), std::uint8_t(2));
    }
};

QTEST_GUILESS_MAIN(NetworkLinkTest)
#include "network_link_test.moc"
