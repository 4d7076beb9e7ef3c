// The socket component against real loopback peers.
#include "station/net/winsock.h"

#include "station/core/station_error.h"
#include "tests/support/loopback_peer.h"

#include <QSignalSpy>
#include <QtTest>

using txw::Winsock2;
using txw::test::LoopbackPeer;

// Each test drives its own Winsock2 object and follows it through State(), where 0 is closed, 7
// connected, 8 peer closing and 9 error. Connections and arriving data need the Qt event loop, so
// those results are awaited with the QTRY macros, which process events while they wait. Results
// that must hold at once are compared directly. Host and port are set before Connect(), as
// connectTo does.
class WinsockTest : public QObject {
    Q_OBJECT

private:
    static void connectTo(Winsock2& socket, const QString& host, int port) {
        socket.setRemoteHost(host);
        socket.setRemotePort(port);
        socket.Connect();
    }

private slots:
    void connectsSendsReceivesAndCloses() {
        // No answer is given for fewer than three bytes, the length of the message sent below.
        LoopbackPeer peer({[](const std::string& got) -> std::optional<std::string> {
            if (got.size() < 3) {
                return std::nullopt;
            }
            // The explicit length keeps the leading zero byte; without it the string would end
            // there and be empty.
            return std::string(
                "\0\xff"
                "reply",
                7);
        }});
        Winsock2 socket;
        // A spy records only signals emitted after it is made, so it has to exist before the
        // connection does.
        QSignalSpy arrivals(&socket, &Winsock2::DataArrival);
        QCOMPARE(socket.State(), std::int16_t(0));
        connectTo(socket, QStringLiteral("127.0.0.1"), peer.port());
        QTRY_COMPARE_WITH_TIMEOUT(socket.State(), std::int16_t(7), 10000);
        QCOMPARE(socket.RemoteHostIP(), QStringLiteral("127.0.0.1"));

        // A zero byte and a byte above 127 show that data passes as raw bytes, neither cut short
        // nor converted as text.
        socket.SendData(std::string("a\0\x80", 3));
        QVERIFY(peer.waitForAnswers(1));
        QTRY_VERIFY_WITH_TIMEOUT(!arrivals.isEmpty(), 10000);
        QCOMPARE(socket.GetData(), std::string("\0\xff"
                                               "reply",
                                               7));
        // The first read took everything that had arrived, so a second one finds nothing.
        QCOMPARE(socket.GetData(), std::string());

        socket.Close();
        QCOMPARE(socket.State(), std::int16_t(0));
        QVERIFY(peer.waitForClosedConnections(1));
        QCOMPARE(peer.received(), std::vector<std::string>{std::string("a\0\x80", 3)});
    }

    void resolvesLocalhostByName() {
        LoopbackPeer peer({});
        Winsock2 socket;
        connectTo(socket, QStringLiteral("localhost"), peer.port());
        QTRY_COMPARE_WITH_TIMEOUT(socket.State(), std::int16_t(7), 10000);
    }

    void aRefusedConnectionShowsTheErrorUntilTheNextClose() {
        Winsock2 socket;
        connectTo(socket, QStringLiteral("127.0.0.1"), txw::test::refusedPort());
        QTRY_COMPARE_WITH_TIMEOUT(socket.State(), std::int16_t(9), 10000);
        // The wait keeps the event loop running, so a late socket event would have its chance to
        // overwrite the error state.
        QTest::qWait(50);
        QCOMPARE(socket.State(), std::int16_t(9));
        socket.Close();
        QCOMPARE(socket.State(), std::int16_t(0));
    }

    void texts_that_never_reach_a_host_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("malformed dotted address") << QStringLiteral("1.2.3.999") << 5000;
        QTest::newRow("lookup failure text")
            << QStringLiteral("Error  Looking up Host by name\r\nError Code: 11001\r\n") << 5000;
        QTest::newRow("empty host") << QString() << 5000;
        QTest::newRow("port 0") << QStringLiteral("127.0.0.1") << 0;
        // In 16 bits, 65536 would wrap to 0 and -1 to 65535, a valid port, so the range has to be
        // judged on the wider number.
        QTest::newRow("port above 65535") << QStringLiteral("127.0.0.1") << 65536;
        QTest::newRow("negative port") << QStringLiteral("127.0.0.1") << -1;
    }

    void texts_that_never_reach_a_host() {
        QFETCH(QString, host);
        QFETCH(int, port);
        Winsock2 socket;
        connectTo(socket, host, port);
        // At once, without a lookup.
        QCOMPARE(socket.State(), std::int16_t(9));
        // Trying again without a Close() in between must leave the error standing.
        socket.Connect();
        QCOMPARE(socket.State(), std::int16_t(9));
    }

    void thePeersCloseShowsAsPeerClosing() {
        LoopbackPeer peer({{}, /*closeOnAccept=*/true});
        Winsock2 socket;
        connectTo(socket, QStringLiteral("127.0.0.1"), peer.port());
        QTRY_COMPARE_WITH_TIMEOUT(socket.State(), std::int16_t(8), 10000);
        // The remote address is already empty while the state still reads 8.
        QCOMPARE(socket.RemoteHostIP(), QString());
    }

    void sendingWithoutAConnectionIsAnError() {
        Winsock2 socket;
        try {
            socket.SendData("x");
            // Reached only when SendData returns normally, which must not happen on a socket that
            // never connected.
            QFAIL("no error");
        } catch (const txw::StationError& e) {
            QCOMPARE(e.number(), txw::kErrNotConnected);
        }
    }

    void aChosenLocalPortIsUsed() {
        LoopbackPeer peer({});
        const quint16 local = txw::test::refusedPort();  // free at this moment
        Winsock2 socket;
        socket.setLocalPort(local);
        connectTo(socket, QStringLiteral("127.0.0.1"), peer.port());
        QTRY_COMPARE_WITH_TIMEOUT(socket.State(), std::int16_t(7), 10000);
        // The peer notes the connection on its own side, possibly after the socket already reports
        // 7, so its list is awaited before front() is read.
        QTRY_COMPARE_WITH_TIMEOUT(peer.remotePorts().size(), std::size_t(1), 10000);
        QCOMPARE(peer.remotePorts().front(), local);
    }
};

QTEST_GUILESS_MAIN(WinsockTest)
#include "winsock_test.moc"
