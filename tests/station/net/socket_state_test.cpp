// The socket's state numbers and texts, and which host texts are worth a connection attempt.
#include "station/net/socket_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace txw {
namespace {

// Tables drive the checks of three free functions: socketStateNumber folds a Qt socket state and
// an optional fault into one number, fncStateText turns such a number into a text, and
// isConnectableHost judges a host text. The state and host tables feed parameterised tests, while
// the text table is looped over inside a single test. The tests open no socket and share no
// changing state, so they may run in any order.
struct StateCase {
    QAbstractSocket::SocketState qtState;
    std::optional<SocketFault> fault;
    std::int16_t number;
    // GoogleTest finds this friend through the argument's type and uses it instead of dumping the
    // struct's bytes. Both kinds of fault print as "with fault"; the number after the arrow, 9 or
    // 8, tells them apart.
    friend void PrintTo(const StateCase& c, std::ostream* os) {
        *os << "Qt state " << int(c.qtState) << (c.fault ? " with fault" : "") << " -> " << c.number;
    }
};

class SocketStateNumber : public ::testing::TestWithParam<StateCase> {};

TEST_P(SocketStateNumber, MapsTheSocketOntoTheStationsNumbers) {
    const StateCase& c = GetParam();
    EXPECT_EQ(socketStateNumber(c.qtState, c.fault), c.number);
}

// A fault outranks the Qt state: ConnectingState gives 6 alone but 9 with SocketFault::Error.
// PeerClosed gives 8, the same number as ClosingState. No row yields 3 or 5, although the text
// table below has entries for both.
INSTANTIATE_TEST_SUITE_P(States, SocketStateNumber,
                         ::testing::Values(StateCase{QAbstractSocket::UnconnectedState, std::nullopt, 0},
                                           StateCase{QAbstractSocket::BoundState, std::nullopt, 1},
                                           StateCase{QAbstractSocket::ListeningState, std::nullopt, 2},
                                           StateCase{QAbstractSocket::HostLookupState, std::nullopt, 4},
                                           StateCase{QAbstractSocket::ConnectingState, std::nullopt, 6},
                                           StateCase{QAbstractSocket::ConnectedState, std::nullopt, 7},
                                           StateCase{QAbstractSocket::ClosingState, std::nullopt, 8},
                                           // A fault outlives the socket's return to unconnected.
                                           StateCase{QAbstractSocket::UnconnectedState, SocketFault::Error, 9},
                                           StateCase{QAbstractSocket::ConnectingState, SocketFault::Error, 9},
                                           StateCase{QAbstractSocket::UnconnectedState, SocketFault::PeerClosed, 8}));

TEST(FncStateText, GivesEveryStateItsText) {
    const QString ip = QStringLiteral("10.0.0.5");
    // Only state 7 puts the address into its text. The last three rows lie outside 0 to 9, up to
    // the largest 16-bit value, and must give an empty text.
    const std::pair<std::int16_t, const char*> table[] = {{0, "Closed"},
                                                          {1, "Open"},
                                                          {2, "Listening"},
                                                          {3, "Connection pending"},
                                                          {4, "Resolving host"},
                                                          {5, "Host resolved"},
                                                          {6, "Connecting"},
                                                          {7, "Connected to 10.0.0.5"},
                                                          {8, "Peer is closing the connection"},
                                                          {9, "Error"},
                                                          {-1, ""},
                                                          {10, ""},
                                                          {32767, ""}};
    for (const auto& [state, text] : table) {
        // EXPECT lets the loop go on after a mismatch, so the streamed state is what tells the
        // failing rows apart.
        EXPECT_EQ(fncStateText(state, ip), QString::fromLatin1(text)) << state;
    }
}

struct HostCase {
    const char* host;
    bool connectable;
    friend void PrintTo(const HostCase& c, std::ostream* os) {
        *os << '"';
        // Line breaks are written as visible escapes, so the host text that contains CR LF stays
        // on one line of the test listing.
        for (const char* p = c.host; *p != 0; ++p) {
            *os << (*p == '\r' ? "\\r" : *p == '\n' ? "\\n" : std::string(1, *p));
        }
        *os << '"';
    }
};

class ConnectableHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(ConnectableHost, KeepsTextsThatCanNeverResolveAwayFromTheNameService) {
    EXPECT_EQ(isConnectableHost(QString::fromUtf8(GetParam().host)), GetParam().connectable) << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(Hosts, ConnectableHost,
                         ::testing::Values(HostCase{"127.0.0.1", true}, HostCase{"0.0.0.0", true},
                                           HostCase{"::1", true}, HostCase{"localhost", true},
                                           HostCase{"station-7.example.net", true}, HostCase{"example.net.", true},
                                           HostCase{"a1.b2", true}, HostCase{"", false}, HostCase{".", false},
                                           // The short form of an address (1.2.0.3), no name.
                                           HostCase{"1.2.3", true}, HostCase{"1.2.3.999", false},
                                           HostCase{"1.2.3.4.5", false}, HostCase{"...", false},
                                           HostCase{"host name", false}, HostCase{"-lead.example", false},
                                           HostCase{"trail-.example", false}, HostCase{"a..b", false},
                                           HostCase{"under_score.example", false}, HostCase{"bücher.example", false},
                                           HostCase{"Error  Looking up Host by name\r\nError Code: 11001\r\n", false}));

TEST(ConnectableHost, BoundsLabelAndNameLengths) {
    const QString label63(63, u'a');
    EXPECT_TRUE(isConnectableHost(label63 + QStringLiteral(".net")));
    EXPECT_FALSE(isConnectableHost(QString(64, u'a') + QStringLiteral(".net")));
    // Three labels of 63, three dots and a last label of 61 make 189 + 3 + 61 = 253. The short
    // last label matters: one more character makes it only 62, so the refusal below can come only
    // from the total of 254.
    QString name253 = label63 + u'.' + label63 + u'.' + label63 + u'.' + QString(61, u'b');
    ASSERT_EQ(name253.size(), 253);
    EXPECT_TRUE(isConnectableHost(name253));
    EXPECT_FALSE(isConnectableHost(name253 + u'c'));
}

}  // namespace
}  // namespace txw
