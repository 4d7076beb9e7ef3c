// The SET button over each link: a real pty for the serial line, loopback peers for TCP, a real
// settings file for the stored set-points.
#include "station/setpoints/set_command.h"

#include "station/core/serial_port.h"
#include "station/core/settings_store.h"
#include "station/net/network_link.h"
#include "station/setpoints/status_request.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/pty_pair.h"
#include "tests/station/net/station_fakes.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using txw::Link;
using txw::SetResult;
using txw::test::FakeStation;
using txw::test::LoopbackPeer;
using txw::test::MessageBoxShown;
using txw::test::RecordedHolds;
using txw::test::RecordingPrintSink;

namespace {

const txw::SetpointInput kPanel{0, "98.7", "50", "5", "45"};
// The set-points of kPanel as bytes: option 0 becomes the digit 1, 98.7 becomes 9870 with the high
// byte first (26 8E), 50 is 00 32, 5 is 05 and 45 is 2D. The length is given because the NUL
// inside would otherwise end the string after four characters.
const std::string kSerialFrame{"S1\x26\x8E\x00\x32\x05\x2D\r", 9};
// The same digit and six value bytes behind =v91, with a two-byte line end: 5 + 6 + 2 = 13.
const std::string kNetworkFrame{"=v911\x26\x8E\x00\x32\x05\x2D\r\n", 13};

}  // namespace

class SetCommandTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    std::unique_ptr<txw::SettingsStore> store_;
    std::unique_ptr<FakeStation> station_;
    std::unique_ptr<RecordingPrintSink> print_;
    std::unique_ptr<RecordedHolds> holds_;
    QString devicePath_;
    std::unique_ptr<txw::MSComm> serial_;
    std::unique_ptr<txw::NetworkLink> net_;
    std::unique_ptr<txw::SetCommand> set_;

    // The serial port and the link come first because the command is built on both. Link and
    // command share one pause function, so `lengths` holds the pauses of both in the order they
    // happened. The device path is looked up when the port calls the function, not when the port
    // is built.
    void build() {
        txw::LinkEnv env;
        env.holdThread = holds_->hold();
        serial_ = std::make_unique<txw::MSComm>([this](int) { return devicePath_; });
        net_ = std::make_unique<txw::NetworkLink>(*station_, *print_, txw::statusRequest(txw::InstallConstants{}), env);
        set_ = std::make_unique<txw::SetCommand>(*serial_, *net_, *store_, *station_, env);
    }

    // "120" is the pause text for the serial link; network sends in these tests pause for 1000 and
    // 500 ms regardless.
    SetResult press(const txw::SetpointInput& panel = kPanel) {
        return set_->send(panel, "120", station_->stationSettings);
    }

    // The default marks a missing key, so a test can tell "not stored" from an empty value.
    QString stored(const char* key) const {
        return store_->read(QStringLiteral("Setting"), QString::fromLatin1(key), QStringLiteral("<none>"));
    }

    // SETPOWER is stored inverted: option 0 gives 1, other options 0. The rest is stored as typed,
    // so 5.0 stays 5.0 and 100.00 keeps its zeros. A failed comparison leaves this helper only;
    // the calling test goes on.
    void verifyStored(const txw::SetpointInput& panel) {
        QCOMPARE(stored("SETPOWER"), panel.option == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(stored("SETFREQ"), QString::fromStdString(panel.freq));
        QCOMPARE(stored("SETPOWERT"), QString::fromStdString(panel.forward));
        QCOMPARE(stored("SETREFLECTT"), QString::fromStdString(panel.reflect));
        QCOMPARE(stored("SETTEMPT"), QString::fromStdString(panel.temp));
    }

    void pointTcpAt(const LoopbackPeer& peer) {
        station_->stationSettings.tcpSwitch = 1;
        station_->stationSettings.tcpHost = "127.0.0.1";
        station_->stationSettings.tcpPort = peer.portText();
    }

    static MessageBoxShown box(const QString& text) { return {text, QStringLiteral("Vesk")}; }

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(home_.filePath(QStringLiteral("state"))));
    }

    void init() {
        static int round = 0;
        ++round;
        store_ = std::make_unique<txw::SettingsStore>(home_.filePath(QStringLiteral("Vesk-%1.conf").arg(round)));
        station_ = std::make_unique<FakeStation>(home_.filePath(QStringLiteral("logs-%1.txt").arg(round)));
        print_ = std::make_unique<RecordingPrintSink>();
        holds_ = std::make_unique<RecordedHolds>();
        devicePath_ = home_.filePath(QStringLiteral("no-such-tty"));
    }

    // The command uses the link and the port, so it goes first, and all three go before `init()`
    // replaces the station, print sink and holds they refer to.
    void cleanup() {
        set_.reset();
        net_.reset();
        serial_.reset();
    }

    void chooseSetLink_data() {
        QTest::addColumn<int>("commOn");
        QTest::addColumn<int>("tcpOn");
        QTest::addColumn<int>("ddnsOn");
        QTest::addColumn<int>("link");
        using L = txw::Link;
        QTest::newRow("nothing on") << 0 << 0 << 0 << int(L::None);
        QTest::newRow("serial") << 1 << 0 << 0 << int(L::Serial);
        QTest::newRow("tcp") << 0 << 1 << 0 << int(L::Tcp);
        QTest::newRow("dynamic dns") << 0 << 0 << 1 << int(L::Ddns);
        QTest::newRow("serial and tcp") << 1 << 1 << 0 << int(L::None);
        // A conflict between serial and TCP also rules out the dynamic DNS link; it is not used as
        // a fallback.
        QTest::newRow("serial and tcp and dns") << 1 << 1 << 1 << int(L::None);
        QTest::newRow("serial before dns") << 1 << 0 << 1 << int(L::Serial);
        QTest::newRow("tcp before dns") << 0 << 1 << 1 << int(L::Tcp);
        // The conflict test is a bitwise AND of the serial and TCP switches, not a logical one: 2
        // and 1 share no bit, so serial wins, while 3 and 1 share bit 0 and nothing is chosen.
        QTest::newRow("no bit in common") << 2 << 1 << 0 << int(L::Serial);
        QTest::newRow("a bit in common") << 3 << 1 << 0 << int(L::None);
        QTest::newRow("any set value counts") << 0 << 4 << 0 << int(L::Tcp);
    }

    void chooseSetLink() {
        QFETCH(int, commOn);
        QFETCH(int, tcpOn);
        QFETCH(int, ddnsOn);
        QFETCH(int, link);
        txw::StationSettings settings;
        settings.serialSwitch = std::uint8_t(commOn);
        settings.tcpSwitch = std::uint8_t(tcpOn);
        settings.ddnsSwitch = std::uint8_t(ddnsOn);
        QCOMPARE(int(txw::chooseSetLink(settings)), link);
    }

    void serialSendsNineBytesEachFollowedByThePause_data() {
        QTest::addColumn<QString>("text4");
        QTest::addColumn<int>("pause");
        QTest::newRow("the station's 120") << QStringLiteral("120") << 120;
        // Halves go to the even number: 120.5 gives 120 and 121.5 gives 122, where rounding up
        // would give 121 for the first.
        QTest::newRow("tie to even, down") << QStringLiteral("120.5") << 120;
        QTest::newRow("tie to even, up") << QStringLiteral("121.5") << 122;
        QTest::newRow("number at the start") << QStringLiteral(" 80 ms") << 80;
        QTest::newRow("no number") << QStringLiteral("ms") << 0;
    }

    void serialSendsNineBytesEachFollowedByThePause() {
        QFETCH(QString, text4);
        QFETCH(int, pause);
        txwtest::PtyPair pty;
        devicePath_ = pty.slavePath();
        station_->stationSettings.serialSwitch = 1;
        build();
        serial_->setPortOpen(true);
        std::string received;
        std::vector<std::size_t> bytesAtEachPause;
        // Reading the pty inside each pause gives the number of bytes written by then. Counts of 1
        // to 9 show one byte before each pause and a pause after the last byte too; a single write
        // followed by nine pauses would give 9 from the start.
        holds_->beforeReturn = [&](int) {
            received += pty.readAvailable();
            bytesAtEachPause.push_back(received.size());
        };

        QCOMPARE(set_->send(kPanel, text4.toStdString(), station_->stationSettings), SetResult::Done);

        QCOMPARE(received, kSerialFrame);
        QCOMPARE(holds_->lengths, std::vector<int>(9, pause));
        QCOMPARE(bytesAtEachPause, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QVERIFY(station_->boxes.empty());
        QVERIFY(print_->pages.empty());
        verifyStored(kPanel);
    }

    // Done means that the press was handled, not that something was sent: the operator is told and
    // the set-points are stored all the same.
    void aClosedSerialPortSendsNothingAndSaysSo() {
        station_->stationSettings.serialSwitch = 1;
        build();
        QCOMPARE(press(), SetResult::Done);
        QCOMPARE(station_->boxes, std::vector<MessageBoxShown>{box(QStringLiteral("Set-points NOT sent: serial port ") +
                                                                   devicePath_ + QStringLiteral(" is not open"))});
        QVERIFY(holds_->lengths.empty());
        verifyStored(kPanel);
    }

    void networkLinksSendTheThirteenByteFrame_data() {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("tcp") << true;
        QTest::newRow("dynamic dns") << false;
    }

    void networkLinksSendTheThirteenByteFrame() {
        QFETCH(bool, tcp);
        LoopbackPeer peer({});
        if (tcp) {
            pointTcpAt(peer);
        } else {
            station_->stationSettings.ddnsSwitch = 1;
            station_->stationSettings.ddnsHost = "localhost";
            station_->stationSettings.ddnsPort = peer.portText();
        }
        build();
        QTimer& own = net_->pollTimer(tcp ? Link::Tcp : Link::Ddns);
        QTimer& other = net_->pollTimer(tcp ? Link::Ddns : Link::Tcp);
        // The operator had stopped the poll; the set command starts it again all the same.
        own.start();
        // The TCP poll is stopped by its own toggle, which stops a running timer and so needs the
        // start just above; togglePoll() does not act on the DDNS timer, so that one is stopped
        // directly.
        if (tcp) {
            net_->togglePoll();
        } else {
            own.stop();
        }
        bool heldOffAtSend = false;
        // Looks at the timer at the moment the frame is printed as sent. It was stopped before the
        // press, so this proves that the restart comes after the send.
        print_->onLine = [&](const QString& line) {
            if (line.startsWith(QStringLiteral("send >"))) {
                heldOffAtSend = !own.isActive();
            }
        };

        QCOMPARE(press(), SetResult::Done);

        QVERIFY(peer.waitForClosedConnections(1));
        QCOMPARE(peer.received(), std::vector<std::string>{kNetworkFrame});
        // 1000 ms come before the connect and 500 ms on either side of the send; the pause text
        // "120" plays no part.
        QCOMPARE(holds_->lengths, (std::vector<int>{1000, 500, 500}));
        // The frame is printed byte for byte: 26 is &, 8E stays U+008E, 00 is the NUL, 32 is the
        // digit 2 and 2D is the minus sign.
        QCOMPARE(print_->allLines(),
                 (QStringList{QStringLiteral("Connected to 127.0.0.1[7]"),
                              QStringLiteral("send >=v911&\u008E") + QChar(0) + QStringLiteral("2\u0005-\r\n"),
                              QStringLiteral("Closed")}));
        QVERIFY(heldOffAtSend);
        QCOMPARE(station_->boxes, std::vector<MessageBoxShown>{box(QStringLiteral("Send Completed"))});
        QVERIFY(own.isActive());
        QVERIFY(!other.isActive());
        verifyStored(kPanel);
    }

    // The poll stays held off until the operator has closed the box about the sending, however
    // the sending went, and starts again afterwards also when Command5 had stopped it.
    void thePollWaitsUntilTheBoxIsClosed_data() {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<bool>("peerUp");
        QTest::addColumn<QString>("message");
        QTest::newRow("tcp, sent") << true << true << QStringLiteral("Send Completed");
        QTest::newRow("tcp, no connection") << true << false << QStringLiteral("Set-points NOT sent");
        QTest::newRow("dynamic dns, sent") << false << true << QStringLiteral("Send Completed");
        QTest::newRow("dynamic dns, no connection") << false << false << QStringLiteral("Set-points NOT sent");
    }

    void thePollWaitsUntilTheBoxIsClosed() {
        QFETCH(bool, tcp);
        QFETCH(bool, peerUp);
        QFETCH(QString, message);
        LoopbackPeer peer({});
        const std::string port = peerUp ? peer.portText() : std::to_string(txw::test::refusedPort());
        if (tcp) {
            station_->stationSettings.tcpSwitch = 1;
            station_->stationSettings.tcpHost = "127.0.0.1";
            station_->stationSettings.tcpPort = port;
        } else {
            station_->stationSettings.ddnsSwitch = 1;
            station_->stationSettings.ddnsHost = "localhost";
            station_->stationSettings.ddnsPort = port;
        }
        build();
        QTimer& own = net_->pollTimer(tcp ? Link::Tcp : Link::Ddns);
        own.stop();  // as after Command5
        std::vector<bool> pollActiveAtBox;
        // onBox runs while the box counts as open, and recording into a vector also shows how many
        // boxes there were: exactly one entry, false.
        station_->onBox = [&](const QString&) { pollActiveAtBox.push_back(own.isActive()); };

        QCOMPARE(press(), SetResult::Done);

        QCOMPARE(station_->boxes.size(), std::size_t(1));
        QVERIFY2(station_->boxes.front().text.startsWith(message), qPrintable(station_->boxes.front().text));
        QCOMPARE(pollActiveAtBox, std::vector<bool>{false});
        QVERIFY(own.isActive());
    }

    void noLinkOrBothLinksSendNothingButStore_data() {
        QTest::addColumn<int>("commOn");
        QTest::addColumn<int>("tcpOn");
        QTest::newRow("serial and tcp") << 1 << 1;
        QTest::newRow("nothing on") << 0 << 0;
    }

    void noLinkOrBothLinksSendNothingButStore() {
        QFETCH(int, commOn);
        QFETCH(int, tcpOn);
        txwtest::PtyPair pty;
        devicePath_ = pty.slavePath();
        LoopbackPeer peer({});
        pointTcpAt(peer);
        station_->stationSettings.serialSwitch = std::uint8_t(commOn);
        station_->stationSettings.tcpSwitch = std::uint8_t(tcpOn);
        build();
        // The port is open and the peer reachable, so the choice of link is the only thing that
        // keeps the frame back.
        serial_->setPortOpen(true);
        const txw::SetpointInput off{1, "100.00", "5.0", "5.0", "45"};

        QCOMPARE(press(off), SetResult::Done);

        QVERIFY(station_->boxes.empty());
        QVERIFY(holds_->lengths.empty());
        QVERIFY(print_->pages.empty());
        QCOMPARE(pty.readAvailable(), std::string());
        QVERIFY(peer.received().empty());
        verifyStored(off);
    }

    void aRefusedSetPointSendsAndStoresNothing_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("freq");
        QTest::addColumn<QString>("message");
        QTest::newRow("no power option") << -1 << QStringLiteral("98.7")
                                         << QStringLiteral("Please Select Power Option!");
        QTest::newRow("frequency out of range") << 0 << QStringLiteral("86.99") << QStringLiteral("ความถี่ไม่ถูกต้อง");
    }

    void aRefusedSetPointSendsAndStoresNothing() {
        QFETCH(int, option);
        QFETCH(QString, freq);
        QFETCH(QString, message);
        LoopbackPeer peer({});
        // A working TCP link is set up so that the refusal, not a missing link, explains why
        // nothing goes out.
        pointTcpAt(peer);
        build();
        txw::SetpointInput panel = kPanel;
        panel.option = option;
        panel.freq = freq.toStdString();

        QCOMPARE(press(panel), SetResult::Refused);

        QCOMPARE(station_->boxes, std::vector<MessageBoxShown>{box(message)});
        QVERIFY(holds_->lengths.empty());
        QVERIFY(print_->pages.empty());
        // The check comes before storing: missing keys show that not even the valid fields were
        // saved.
        QCOMPARE(stored("SETFREQ"), QStringLiteral("<none>"));
        QCOMPARE(stored("SETPOWER"), QStringLiteral("<none>"));
    }

    void aPeerThatIsDownGetsNoCompletionMessage() {
        station_->stationSettings.tcpSwitch = 1;
        station_->stationSettings.tcpHost = "127.0.0.1";
        station_->stationSettings.tcpPort = std::to_string(txw::test::refusedPort());
        build();

        QCOMPARE(press(), SetResult::Done);

        QCOMPARE(station_->boxes,
                 std::vector<MessageBoxShown>{box(QStringLiteral("Set-points NOT sent: no connection to 127.0.0.1:") +
                                                  QString::fromStdString(station_->stationSettings.tcpPort))});
        QVERIFY(print_->allLines().at(1).startsWith(QStringLiteral("can't send >=v91")));
        QVERIFY(net_->TMgetTCP().isActive());
        verifyStored(kPanel);
    }

    // Presses nested inside a running poll wait for its exchange, then go out once each, in
    // order, before the poll restarts its timer.
    void pressesDuringARunningPollCompleteAfterIt_data() {
        QTest::addColumn<int>("presses");
        QTest::newRow("one press") << 1;
        QTest::newRow("two presses") << 2;
    }

    void pressesDuringARunningPollCompleteAfterIt() {
        QFETCH(int, presses);
        // Answers by length: 16 bytes are a status request, while the 13-byte set frame gets
        // silence, so the readings can come from the poll alone.
        LoopbackPeer peer({[](const std::string& got) -> std::optional<std::string> {
            if (got.size() == 16) {
                return std::string(txw::test::kExampleReply);
            }
            return std::nullopt;
        }});
        pointTcpAt(peer);
        build();
        holds_->beforeReturn = [&peer](int) { peer.waitForAnswers(1); };
        const txw::SetpointInput panels[] = {kPanel, {1, "100.1", "60", "4", "41"}};
        std::vector<SetResult> results;
        // Starts true so that a set frame that never goes out fails the check as well.
        bool pollRunningAtSetSend = true;
        print_->onNewPage = [&] {
            // Each exchange opens its own page. Without this guard the pages of the set commands
            // would queue more presses.
            if (print_->pages.size() != 1) {
                return;
            }
            // Clicks that arrive while the poll's connect waits.
            for (int i = 0; i < presses; ++i) {
                // A zero timer runs the press from the event loop, as a click would, while the
                // poll is waiting. `i` is copied because the loop is over before the timers fire.
                QTimer::singleShot(0, this, [&, i] { results.push_back(press(panels[i])); });
            }
        };
        print_->onLine = [&](const QString& line) {
            if (line.startsWith(QStringLiteral("send >=v91"))) {
                pollRunningAtSetSend = net_->pollInProgress(Link::Tcp);
            }
        };
        net_->startTcpPoll();

        // Returns when the poll and the presses it held back are finished, so the results can be
        // checked right after.
        net_->TMgetTCP_Timer();

        QCOMPARE(results, std::vector<SetResult>(std::size_t(presses), SetResult::Deferred));
        std::vector<std::string> expected{txw::test::kDefaultStatusRequest, kNetworkFrame};
        if (presses == 2) {
            // The second panel as bytes: option 1 gives the digit 0, 100.1 is 10010 or 27 1A, 60
            // is 00 3C, 4 is 04 and 41 is 29.
            expected.push_back(std::string{"=v910\x27\x1A\x00\x3C\x04\x29\r\n", 13});
        }
        QVERIFY(peer.waitForClosedConnections(int(expected.size())));
        QCOMPARE(peer.received(), expected);
        QVERIFY(!pollRunningAtSetSend);
        QCOMPARE(station_->readings.frequencyText, std::string("98.70"));
        QCOMPARE(station_->boxes,
                 std::vector<MessageBoxShown>(std::size_t(presses), box(QStringLiteral("Send Completed"))));
        // The poll pauses twice, without the long pause before the connect; each press adds 1000,
        // 500 and 500. Two presses make eight pauses in all.
        std::vector<int> pauses{500, 500};
        for (int i = 0; i < presses; ++i) {
            pauses.insert(pauses.end(), {1000, 500, 500});
        }
        QCOMPARE(holds_->lengths, pauses);
        QCOMPARE(net_->exchangesWaiting(), std::size_t(0));
        QVERIFY(net_->TMgetTCP().isActive());
        verifyStored(panels[presses - 1]);
    }

    // The peer's answer to the set-point frame counts only when the poll before it went
    // unanswered and a status reply is still expected.
    void anAnswerToTheSetFrame_data() {
        QTest::addColumn<bool>("pollAnswered");
        QTest::newRow("after an answered poll: dropped") << true;
        QTest::newRow("after an unanswered poll: decoded") << false;
    }

    void anAnswerToTheSetFrame() {
        QFETCH(bool, pollAnswered);
        const std::string setAnswer = "00099,0,10010,0,0100,010,400,470,090,050,030,020";
        LoopbackPeer peer({[&](const std::string& got) -> std::optional<std::string> {
            if (got.size() == 16 && pollAnswered) {
                return std::string(txw::test::kExampleReply);
            }
            if (got.size() == 13) {
                return setAnswer;
            }
            return std::nullopt;
        }});
        pointTcpAt(peer);
        build();
        int answersDue = pollAnswered ? 1 : 0;
        // The pauses around a send wait for the answer; the one before the connect cannot.
        holds_->beforeReturn = [&](int ms) {
            // Waiting in the long pause would be in vain: the set frame has not been sent yet, and
            // its answer cannot come.
            if (ms == txw::kSendPauseMs) {
                peer.waitForAnswers(answersDue);
            }
        };

        net_->TMgetTCP_Timer();
        QCOMPARE(net_->vReplyMode(), std::uint8_t(pollAnswered ? 0 : 2));
        station_->readings = txw::TxStatus{};
        // The set frame's answer is one more: the wait is for 2 answers in the first row and for 1
        // in the second.
        ++answersDue;
        QCOMPARE(press(), SetResult::Done);

        // Mode 0 in both rows for different reasons: it was 0 already and the set command did not
        // raise it, or the decoded answer cleared it.
        QCOMPARE(net_->vReplyMode(), std::uint8_t(0));
        if (pollAnswered) {
            QCOMPARE(station_->readings.idText, std::string());
            QCOMPARE(station_->messageLog(), QByteArray(txw::test::kExampleReply) + "\r\n");
        } else {
            QCOMPARE(station_->readings.idText, std::string("00099"));
            QCOMPARE(station_->readings.frequencyText, std::string("100.10"));
            QCOMPARE(station_->messageLog(), QByteArray::fromStdString(setAnswer) + "\r\n");
        }
    }

    void aStoreThatCannotBeWrittenIsReported() {
        // Replaced before build(), which binds the command to this store. No link is switched on
        // here, so the one box can only be about the store, and the press still counts as done.
        store_ = std::make_unique<txw::SettingsStore>(
            txw::test::pathBeneathAPlainFile(home_.path(), QStringLiteral("Vesk.conf")));
        build();

        QCOMPARE(press(), SetResult::Done);

        QCOMPARE(station_->boxes.size(), std::size_t(1));
        QVERIFY2(station_->boxes[0].text.contains(QStringLiteral("plain-file")), qPrintable(station_->boxes[0].text));
    }
};

QTEST_GUILESS_MAIN(SetCommandTest)
#include "set_command_test.moc"
