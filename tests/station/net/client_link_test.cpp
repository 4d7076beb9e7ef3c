// The short TCP exchange and its progress lines, against real loopback peers.
#include "station/net/client_link.h"

#include "station/net/winsock.h"
#include "tests/support/loopback_peer.h"
#include "tests/station/net/station_fakes.h"

#include <QtTest>

#include <deque>

using txw::ClientLink;
using txw::LinkEnv;
using txw::Winsock2;
using txw::test::LoopbackPeer;
using txw::test::RecordedHolds;
using txw::test::RecordingPrintSink;

namespace {

// Drives ClientLink through connect, send and close over loopback and checks the printed lines,
// the pauses asked for and the bytes the peer got. A test builds a socket, a print sink and
// sometimes an environment, hands them to the link, then calls connectTo before sendMessage. The
// connect opens a page on the sink, and the send adds to that page and reports through its result
// whether the message went out. The message holds a byte above 0x7F, given with its length of 8,
// so byte-for-byte sending and one-character-per-byte display are both exercised.
const std::string kMessage{
    "=v91"
    "1\x26\x8E"
    "x",
    8};
const QString kMessageShown = QStringLiteral("=v911&\u008Ex");

}  // namespace

class ClientLinkTest : public QObject {
    Q_OBJECT

private:
    // Replaces just the pause hook; the clock keeps the default of LinkEnv. The tests declare the
    // holds before the link, so the recorder outlives the link that calls it.
    LinkEnv recordingEnv(RecordedHolds& holds) {
        LinkEnv env;
        env.holdThread = holds.hold();
        return env;
    }

private slots:
    void connectsSendsAndClosesWithItsLines() {
        LoopbackPeer peer({});
        Winsock2 socket;
        RecordingPrintSink print;
        RecordedHolds holds;
        ClientLink link(socket, print, recordingEnv(holds));

        link.connectTo("127.0.0.1", peer.portText());
        QCOMPARE(print.pages.size(), std::size_t(1));
        QCOMPARE(print.pages[0], QStringList{QStringLiteral("Connected to 127.0.0.1[7]")});
        // One call sends and then closes, so its two lines join the page that the connect began.
        QVERIFY(link.sendMessage(kMessage));
        QCOMPARE(print.pages[0], (QStringList{QStringLiteral("Connected to 127.0.0.1[7]"),
                                              QStringLiteral("send >") + kMessageShown, QStringLiteral("Closed")}));
        // The whole exchange asks for two pauses of 500, which the recorder collects in order.
        QCOMPARE(holds.lengths, (std::vector<int>{500, 500}));
        QCOMPARE(socket.State(), std::int16_t(0));
        // Wait until the peer has seen the close before reading its record; earlier, the message
        // might not have arrived in full.
        QVERIFY(peer.waitForClosedConnections(1));
        QCOMPARE(peer.received(), std::vector<std::string>{kMessage});

        // The next attempt starts a fresh page.
        link.connectTo("127.0.0.1", " " + peer.portText() + ".4 tcp");
        // The port text had a leading blank and a tail. For port 5000 it would read " 5000.4 tcp",
        // and the link must still reach 5000.
        QCOMPARE(print.pages.size(), std::size_t(2));
        QCOMPARE(print.pages[1], QStringList{QStringLiteral("Connected to 127.0.0.1[7]")});
    }

    void aRefusedConnectionSendsNothing() {
        Winsock2 socket;
        RecordingPrintSink print;
        ClientLink link(socket, print);  // the station's own clock and pauses

        link.connectTo("127.0.0.1", std::to_string(txw::test::refusedPort()));
        // A refusal may show up with either state number, so both lines are accepted; the joined
        // text is printed if neither matches.
        QVERIFY2(print.allLines() == QStringList{QStringLiteral("Error[9]")} ||
                     print.allLines() == QStringList{QStringLiteral("Closed[0]")},
                 qPrintable(print.allLines().join(u'|')));
        // Sending after a failed connect is allowed: it returns false, says so and still runs
        // through to the closing line.
        QVERIFY(!link.sendMessage(kMessage));
        // The first line is skipped because its wording may be either of the two above.
        QCOMPARE(print.allLines().mid(1),
                 (QStringList{QStringLiteral("can't send >") + kMessageShown, QStringLiteral("Closed")}));
    }

    void unusableHostsAndPorts_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        // This is the text a failed forward lookup gives in place of an address, so connectTo has
        // to cope with it as a host.
        QTest::newRow("lookup failure text") << QStringLiteral(
                                                    "Error  Looking up Host by name\r\nError Code: 11001\r\n"
                                                    "Error Description: Authoritative Answer Host not found.\r\n")
                                             << QStringLiteral("5000");
        QTest::newRow("malformed address") << QStringLiteral("1.2.3.999") << QStringLiteral("5000");
        QTest::newRow("port text without a number") << QStringLiteral("127.0.0.1") << QStringLiteral("tcp");
        // 99999999999 lies above 4294967295, so the number does not fit even before the port range
        // matters.
        QTest::newRow("port beyond 32 bits") << QStringLiteral("127.0.0.1") << QStringLiteral("99999999999");
        // 65535 is the highest port. 65536 cut to 16 bits would become 0, so it has to be refused
        // rather than wrapped.
        QTest::newRow("port beyond 16 bits") << QStringLiteral("127.0.0.1") << QStringLiteral("65536");
    }

    void unusableHostsAndPorts() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        Winsock2 socket;
        RecordingPrintSink print;
        RecordedHolds holds;
        ClientLink link(socket, print, recordingEnv(holds));
        link.connectTo(host.toStdString(), port.toStdString());
        // Comparing the whole list proves that a bad host or port leaves one error line and no
        // connect line.
        QCOMPARE(print.allLines(), QStringList{QStringLiteral("Error[9]")});
        QVERIFY(!link.sendMessage(kMessage));
        QCOMPARE(print.allLines().at(1), QStringLiteral("can't send >") + kMessageShown);
    }

    // The clock stays 5 s past the start for a while: that is not yet a time-out. The first
    // reading 6 s past the start ends the wait.
    void aPeerThatNeverAnswersTimesOutAfterFiveWholeSeconds() {
        // With its accept queue full, the listener neither completes nor refuses a new connection,
        // so the attempt stays open until the clock ends it.
        txw::test::UnansweringListener listener;
        if (!listener.full()) {
            QSKIP("the accept queue of the listener could not be filled");
        }
        constexpr qint64 start = 1'700'000'000;
        std::deque<qint64> readings{start};
        // Together with the first reading this makes 31 scripted ones; the 32nd and later give
        // start + 6.
        readings.insert(readings.end(), 30, start + 5);
        qint64 lastRead = 0;
        LinkEnv env;
        // The hooks capture locals by reference. Those locals are declared before the link, so
        // they are still alive whenever it reads the clock.
        env.nowSeconds = [&] {
            lastRead = readings.empty() ? start + 6 : readings.front();
            if (!readings.empty()) {
                readings.pop_front();
            }
            return lastRead;
        };
        RecordedHolds holds;
        env.holdThread = holds.hold();
        Winsock2 socket;
        RecordingPrintSink print;
        qint64 clockAtLine = 0;
        // Notes which clock reading was the latest when a line is printed, to tie the time-out
        // line to the reading that caused it.
        print.onLine = [&](const QString&) { clockAtLine = lastRead; };
        ClientLink link(socket, print, env);

        link.connectTo("127.0.0.1", std::to_string(listener.port()));
        QCOMPARE(print.allLines(), QStringList{QStringLiteral("Remote not Responce !")});
        // An empty queue shows that all 30 readings at start + 5 were taken without ending the
        // wait. A test for "5 or more" would stop at the first of them and leave 29.
        QVERIFY(readings.empty());
        QCOMPARE(clockAtLine, start + 6);
        // The attempt is not closed at the time-out; it still has no connection.
        QCOMPARE(socket.State(), std::int16_t(6));
        QVERIFY(!link.sendMessage(kMessage));
        QCOMPARE(print.allLines().at(1), QStringLiteral("can't send >") + kMessageShown);
    }

    void aPeerThatClosesBeforeTheSendGetsNothing() {
        LoopbackPeer peer({{}, /*closeOnAccept=*/true});
        Winsock2 socket;
        RecordingPrintSink print;
        RecordedHolds holds;
        ClientLink link(socket, print, recordingEnv(holds));
        link.connectTo("127.0.0.1", peer.portText());
        // Retrying runs the event loop, which lets the socket notice the peer's close. Without
        // this wait the send could still find the connection open and go through.
        QTRY_COMPARE_WITH_TIMEOUT(socket.State(), std::int16_t(8), 10000);
        QVERIFY(!link.sendMessage(kMessage));
        QCOMPARE(print.allLines().back(), QStringLiteral("Closed"));
        // Searched for anywhere in the list, since the lines printed before it are not pinned down
        // here.
        QVERIFY(print.allLines().contains(QStringLiteral("can't send >") + kMessageShown));
        // The connection does count as one entry, but an empty one: no byte of the message reached
        // the peer.
        QCOMPARE(peer.received(), std::vector<std::string>{std::string()});
    }
};

QTEST_GUILESS_MAIN(ClientLinkTest)
#include "client_link_test.moc"
