// The SNMP agent's plain rules: the [Snmp] settings, the tree a snapshot shows (entity and
// sensor tables, the station's objects, the active alarms) and how GET and GETNEXT walk it, and
// the notifications the journal's events become.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "station/core/station_error.h"
#include "station/snmp/snmp_settings.h"
#include "station/snmp/snmp_tree.h"

using namespace txw;
using namespace txw::snmp;

namespace {

// The base comes in by value, so the shared table constants stay as they are while the tail is
// appended to the copy. A cell is addressed as entry, column, index: sub(kSensorEntry, {4, 6}) is
// column 4 of row 6.
Oid sub(Oid base, std::initializer_list<std::uint32_t> tail) {
    base.insert(base.end(), tail);
    return base;
}

const Oid kSensorEntry = sub(kEntPhySensorTable, {1});
const Oid kEntityEntry = sub(kEntPhysicalTable, {1});
const Oid kStation = sub(kTxwatchArc, {1, 1});

// A missing row fails the check without ending the test and gives -999, a number no check here
// expects, so the remaining cells are still compared. Use Tree::get where absence is the expected
// result, since this helper would count it as a failure.
std::int64_t number(const Tree& t, const Oid& oid) {
    const Row* r = t.get(oid);
    EXPECT_NE(r, nullptr) << oidText(oid);
    return r ? r->value.number : -999;
}

std::string text(const Tree& t, const Oid& oid) {
    const Row* r = t.get(oid);
    EXPECT_NE(r, nullptr) << oidText(oid);
    return r ? r->value.bytes : "<absent>";
}

// The raw readings are given by position: from the third value on they are sensors 2 to 10 in
// index order. On air is true and locked false, so the tests see both truth values. The alarms and
// the last frame's time are left at their defaults for the tests that need them to set.
ExportSnapshot workedSnapshot() {
    ExportSnapshot s;
    s.station = QStringLiteral("Sender Zürich");
    s.raw = {true, 8001, 8750, 50000, 8750, 322, 1490, 72, 9, 100, 99};
    s.onAir = true;
    s.locked = false;
    s.telemetryUp = true;
    s.transmitterId = 8001;
    s.framesDecoded = 12;
    s.linesDropped = 3;
    return s;
}

// One fixed clock for the tree and the expected values, so that ages and time stamps come out the
// same on each run.
const QDateTime kNow = QDateTime(QDate(2026, 12, 19), QTime(3, 4, 5, 600), Qt::UTC);

}  // namespace

TEST(SnmpSettings, AgentXTexts) {
    struct Case {
        const char* text;
        std::optional<const char*> agentx;  // nullopt: off
    };
    // A blank text gives no settings at all, while "default" in either case gives settings whose
    // address is empty. The other rows show the normal form: a host name in lower case, no
    // brackets round an IPv4 address, tcp6 for an IPv6 one, and a bare path without "unix:".
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"default", ""},
        {"DEFAULT", ""},
        {"tcp:127.0.0.1:705", "tcp:127.0.0.1:705"},
        {"tcp:localhost:7050", "tcp:localhost:7050"},
        {"tcp:LocalHost:7050", "tcp:localhost:7050"},
        {"tcp:[127.0.0.1]:705", "tcp:127.0.0.1:705"},
        {"tcp:[::1]:705", "tcp6:[::1]:705"},
        {"tcp6:[::1]:705", "tcp6:[::1]:705"},
        // A scope whose text holds a place marker of QString::arg stays as written.
        {"tcp:[::1%0.1:]:5", "tcp6:[::1%0.1:]:5"},
        {"tcp6:[::1%1]:705", "tcp6:[::1%1]:705"},
        {"/run/snmp/agentx", "/run/snmp/agentx"},
        {"unix:/var/agentx/master", "/var/agentx/master"},
    };
    for (const Case& c : cases) {
        const auto s = parseSnmpAgentX(QString::fromUtf8(c.text));
        // This must stop the test on a mismatch, because the expected text is dereferenced below
        // on the strength of the result having a value.
        ASSERT_EQ(s.has_value(), c.agentx.has_value()) << c.text;
        if (s) {
            EXPECT_EQ(s->agentx.toStdString(), *c.agentx) << c.text;
        }
    }
}

TEST(SnmpSettings, RefusesWhatCannotWorkNamingTheKey) {
    // The texts fail for different reasons: an address that is not loopback, a port that is
    // missing, 0 or above 65535, a relative path, a colon or a line break in a path, and an
    // unsupported transport.
    const char* bad[] = {"tcp:192.0.2.7:705",  // AgentX carries no authentication
                         "tcp:0.0.0.0:705",   "tcp:127.0.0.1", "tcp:127.0.0.1:0",   "tcp:127.0.0.1:70000",
                         "relative/agentx",   "/tmp/a:b",      "udp:127.0.0.1:705", "/tmp/with\nnewline"};
    for (const char* text : bad) {
        try {
            parseSnmpAgentX(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const StationError& e) {
            EXPECT_EQ(e.number(), kErrSnmpSetting);
            // Finding the prefix at position 0 means the message starts with the key, so the
            // operator can tell which setting to correct.
            EXPECT_EQ(std::string(e.what()).rfind("[Snmp] AgentX: ", 0), 0u) << e.what();
        }
    }
    // The path has 121 characters, more than the 108 bytes a Unix socket address holds on Linux.
    EXPECT_THROW(parseSnmpAgentX(QStringLiteral("/") + QString(120, u'x')), StationError);
}

TEST(SnmpTree, SensorsCarryTheStationsDecimals) {
    const Tree t = buildTree(workedSnapshot(), QStringLiteral("2.0.3"), kNow);
    struct Case {
        std::uint32_t index;
        int type, scale, precision;
        std::int64_t value;
        const char* units;
    };
    // hertz mega 2: 87.50 MHz; watts 1: 5000.0 W; celsius 1: 32.2 C; voltsDC, amperes; other.
    const Case cases[] = {{2, 7, 11, 2, 8750, "MHz"}, {3, 6, 9, 1, 50000, "W"}, {4, 6, 9, 1, 8750, "W"},
                          {5, 8, 9, 1, 322, "C"},     {6, 4, 9, 1, 1490, "V"},  {7, 5, 9, 1, 72, "A"},
                          {8, 1, 9, 0, 9, "%"},       {9, 1, 9, 0, 100, ""},    {10, 1, 9, 0, 99, ""}};
    // The value column carries the reading's integer unscaled, and the precision column says where
    // the decimal point goes: 322 with precision 1 reads as 32.2. The two must change together.
    // Indexes begin at 2 because entity 1 is the chassis.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(number(t, sub(kSensorEntry, {1, c.index})), c.type);
        EXPECT_EQ(number(t, sub(kSensorEntry, {2, c.index})), c.scale);
        EXPECT_EQ(number(t, sub(kSensorEntry, {3, c.index})), c.precision);
        EXPECT_EQ(number(t, sub(kSensorEntry, {4, c.index})), c.value);
        EXPECT_EQ(number(t, sub(kSensorEntry, {5, c.index})), 1);  // ok
        EXPECT_EQ(text(t, sub(kSensorEntry, {6, c.index})), c.units);
        // Each sensor is an entity of class sensor inside the chassis.
        EXPECT_EQ(number(t, sub(kEntityEntry, {5, c.index})), 8);
        // Column 4 names the containing entity, here the chassis at index 1.
        EXPECT_EQ(number(t, sub(kEntityEntry, {4, c.index})), 1);
    }
    EXPECT_EQ(number(t, sub(kEntityEntry, {5, 1})), 3);  // chassis
    // The transmitter's number 8001 is padded to five digits.
    EXPECT_EQ(text(t, sub(kEntityEntry, {11, 1})), "08001");
    EXPECT_EQ(text(t, sub(kEntityEntry, {7, 1})), "Sender Zürich");
    EXPECT_EQ(text(t, sub(kEntityEntry, {10, 1})), "txwatch 2.0.3");
    EXPECT_EQ(t.get(sub(kSensorEntry, {1, 1})), nullptr);  // the chassis is no sensor
}

TEST(SnmpTree, BlankedReadingsAreUnavailable) {
    ExportSnapshot s = workedSnapshot();
    // Only the flags change; the old numbers are still in the snapshot. The zeros and the status 2
    // expected below therefore come from buildTree, which must not let stale readings through.
    s.raw.valid = false;
    s.telemetryUp = false;
    const Tree t = buildTree(s, QStringLiteral("2.0.3"), kNow);
    for (std::uint32_t i = 2; i <= 10; ++i) {
        EXPECT_EQ(number(t, sub(kSensorEntry, {5, i})), 2) << i;
        EXPECT_EQ(number(t, sub(kSensorEntry, {4, i})), 0) << i;
    }
    EXPECT_EQ(number(t, sub(kStation, {3, 0})), 2);  // not on air while blanked
    EXPECT_EQ(number(t, sub(kStation, {5, 0})), 2);
}

TEST(SnmpTree, StationObjects) {
    ExportSnapshot s = workedSnapshot();
    s.lastFrame = kNow.addSecs(-7);
    const Tree t = buildTree(s, QStringLiteral("2.0.3"), kNow);
    EXPECT_EQ(text(t, sub(kStation, {1, 0})), "Sender Zürich");
    EXPECT_EQ(text(t, sub(kStation, {2, 0})), "2.0.3");
    EXPECT_EQ(number(t, sub(kStation, {3, 0})), 1);
    // Truth values follow the SNMP convention of 1 for true and 2 for false, so an unlocked
    // transmitter reads 2, not 0.
    EXPECT_EQ(number(t, sub(kStation, {4, 0})), 2);
    EXPECT_EQ(number(t, sub(kStation, {6, 0})), 7);
    EXPECT_EQ(t.get(sub(kStation, {7, 0}))->value.type, ValueType::Counter64);
    EXPECT_EQ(number(t, sub(kStation, {7, 0})), 12);
    EXPECT_EQ(number(t, sub(kStation, {8, 0})), 3);
    EXPECT_EQ(number(t, sub(kStation, {9, 0})), 8001);

    // With no frame received, the age and the transmitter's number are -1, since an age of 0 would
    // mean a frame has just arrived.
    ExportSnapshot fresh;
    const Tree before = buildTree(fresh, QStringLiteral("2.0.3"), kNow);
    EXPECT_EQ(number(before, sub(kStation, {6, 0})), -1);
    EXPECT_EQ(number(before, sub(kStation, {9, 0})), -1);
    EXPECT_EQ(text(before, sub(kEntityEntry, {11, 1})), "");
}

TEST(SnmpTree, ActiveAlarmsKeepTheirIndex) {
    ExportSnapshot s = workedSnapshot();
    // The index is the alarm's place in this list, counted from 1 with inactive alarms included.
    // The first leaves a gap, and "reflected" stays at 2 instead of moving up, so a manager can
    // keep polling the same row. Column 3 gives 1 for warning and 2 for critical; column 5 shows
    // the fifth field, true as 1 and false as 2.
    s.alarms = {{"temperature", "warning", true, false, false, {}},
                {"reflected", "critical", true, true, true, kNow.addSecs(-60)},
                {"unlock", "warning", true, true, false, kNow.addSecs(-1)}};
    const Tree t = buildTree(s, QStringLiteral("2.0.3"), kNow);
    const Oid entry = sub(kTxwatchArc, {1, 2, 1});
    EXPECT_EQ(t.get(sub(entry, {2, 1})), nullptr);  // not active
    EXPECT_EQ(text(t, sub(entry, {2, 2})), "reflected");
    EXPECT_EQ(number(t, sub(entry, {3, 2})), 2);
    EXPECT_EQ(number(t, sub(entry, {5, 2})), 1);
    EXPECT_EQ(text(t, sub(entry, {2, 3})), "unlock");
    EXPECT_EQ(number(t, sub(entry, {3, 3})), 1);
    EXPECT_EQ(number(t, sub(entry, {5, 3})), 2);
    EXPECT_EQ(text(t, sub(entry, {4, 2})), dateAndTime(kNow.addSecs(-60)));
}

TEST(SnmpTree, GetNextWalksInOrderAndStaysUnderItsRoot) {
    const Tree t = buildTree(workedSnapshot(), QStringLiteral("2.0.3"), kNow);
    for (const Oid& root : registeredRoots()) {
        // From the root itself, row after row, each greater than the last, all under the root.
        Oid at = root;
        std::size_t seen = 0;
        // The walk ends only when next finds nothing more under the root, so it relies on each row
        // being greater than the one before.
        while (const Row* r = t.next(at, root)) {
            EXPECT_LT(at, r->oid);
            EXPECT_TRUE(startsWith(r->oid, root));
            // The pointers are compared: GET on the OID that GETNEXT returned must reach the very
            // same row.
            EXPECT_EQ(t.get(r->oid), r);
            at = r->oid;
            ++seen;
        }
        // Without a minimum count, a root with no rows would pass, as the loop body would never
        // run.
        EXPECT_GT(seen, 5u) << oidText(root);
    }
    // From between two rows, and from a prefix above the root.
    const Row* r = t.next(sub(kSensorEntry, {4, 5, 9}), kEntPhySensorTable);
    ASSERT_NE(r, nullptr);
    // OIDs compare arc by arc and a longer one follows its own prefix, so 4.5.9 lies after row 4.5
    // and before 4.6.
    EXPECT_EQ(r->oid, sub(kSensorEntry, {4, 6}));
    const Row* first = t.next({1, 3, 6, 1, 2, 1, 47}, kEntPhysicalTable);
    ASSERT_NE(first, nullptr);
    // The starting OID is shorter than the root and sorts before it, so the answer is the root's
    // first row, which is in column 2.
    EXPECT_EQ(first->oid, sub(kEntityEntry, {2, 1}));
    // The last row of a root has no next under it, though the tree goes on.
    EXPECT_EQ(t.next(sub(kSensorEntry, {6, 10}), kEntPhySensorTable), nullptr);
    // A column without an index is not a row, so GET finds nothing there even though GETNEXT can
    // start from it.
    EXPECT_EQ(t.get(sub(kSensorEntry, {4})), nullptr);
}

TEST(SnmpNotifications, FromTheJournalsEvents) {
    JournalEvent raised;
    raised.kind = QStringLiteral("alarm.raised");
    raised.severity = QStringLiteral("critical");
    raised.subject = QStringLiteral("temperature");
    raised.time = kNow;
    raised.values = QJsonObject{{"alarm", "temperature"}, {"severity", "critical"}, {"reading", "temperature 47.5 °C"}};
    const auto n = notificationOf(raised, QStringLiteral("site"));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->trap, sub(kTxwatchArc, {0, 1}));
    // The count is asserted first because the varbinds are indexed below.
    ASSERT_EQ(n->varbinds.size(), 4u);
    const Oid notify = sub(kTxwatchArc, {1, 3});
    EXPECT_EQ(n->varbinds[0].oid, sub(notify, {1, 0}));
    EXPECT_EQ(n->varbinds[0].value.bytes, "temperature");
    EXPECT_EQ(n->varbinds[1].value.number, 2);
    EXPECT_EQ(n->varbinds[2].value.bytes, "temperature 47.5 °C");
    EXPECT_EQ(n->varbinds[3].value.bytes, dateAndTime(kNow));

    // A cleared alarm keeps the alarm's severity, not the event's "info".
    JournalEvent cleared = raised;
    // In the raised event both severities were critical, so it could not show which one is used.
    // Here they differ, and the expected 1 is the warning from the values.
    cleared.kind = QStringLiteral("alarm.cleared");
    cleared.severity = QStringLiteral("info");
    cleared.values[QStringLiteral("severity")] = QStringLiteral("warning");
    const auto c = notificationOf(cleared, QStringLiteral("site"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->trap.back(), 2u);
    EXPECT_EQ(c->varbinds[1].value.number, 1);

    JournalEvent lost;
    lost.kind = QStringLiteral("telemetry.lost");
    lost.time = kNow;
    const auto l = notificationOf(lost, QStringLiteral("site"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->trap.back(), 3u);
    // The telemetry notifications carry the station's name, taken from the second argument, under
    // the same OID as the name in the tree.
    EXPECT_EQ(l->varbinds[0].oid, sub(kStation, {1, 0}));
    EXPECT_EQ(l->varbinds[0].value.bytes, "site");
    lost.kind = QStringLiteral("telemetry.restored");
    EXPECT_EQ(notificationOf(lost, QStringLiteral("site"))->trap.back(), 4u);

    // Events outside the four notified kinds give no notification, including the agent's own
    // error.
    for (const char* other : {"alarm.acknowledged", "set.sent", "station.start", "snmp.error"}) {
        JournalEvent e;
        e.kind = QString::fromLatin1(other);
        EXPECT_FALSE(notificationOf(e, QStringLiteral("site"))) << other;
    }
}

TEST(SnmpNotifications, DateAndTimeIsUtcWithTenths) {
    // 23:59:58 at one hour ahead of UTC becomes 22:59:58, and 950 ms is cut to 9 tenths, not
    // rounded up to 10.
    const std::string d = dateAndTime(QDateTime(QDate(2026, 12, 19), QTime(23, 59, 58, 950), Qt::OffsetFromUTC, 3600));
    // The year takes two bytes, high byte first: 0x07EA is 2026. The last three bytes are the UTC
    // offset, +0:00.
    const unsigned char want[] = {0x07, 0xEA, 12, 19, 22, 59, 58, 9, '+', 0, 0};
    // The length is passed explicitly because the text ends in zero bytes, which a plain C string
    // would lose.
    EXPECT_EQ(d, std::string(reinterpret_cast<const char*>(want), sizeof want));
}
