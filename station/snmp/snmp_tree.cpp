/*
 * Turns a station snapshot into a sorted list of object IDs with values, and journal events into
 * notifications. buildTree gathers the rows of the entity table, the sensor table and the
 * station's own branch, then sorts them; Tree's get and next are binary searches that depend on
 * that order. The two standard tables describe the same sensors and must agree on their indexes,
 * which both derive from a sensor's place in kSensors. Nothing here keeps state between calls: the
 * caller passes in the time and the version.
 */
#include "station/snmp/snmp_tree.h"

#include "station/events/event_kinds.h"
#include "station/events/severity.h"

#include <QDate>
#include <QTime>
#include <algorithm>

namespace txw::snmp {
namespace {

// ENTITY-MIB and ENTITY-SENSOR-MIB values.
constexpr int kClassChassis = 3;
constexpr int kClassSensor = 8;
// SNMP's TruthValue has no zero: false is 2, so a bool must go through truth() and not be cast.
constexpr int kTruthTrue = 1;
constexpr int kTruthFalse = 2;
constexpr int kSensorOk = 1;
constexpr int kSensorUnavailable = 2;
constexpr int kScaleUnits = 9;
constexpr int kScaleMega = 11;
// Unscoped, so that a type converts to the integer sent in the sensor table; the numbers are those
// of ENTITY-SENSOR-MIB.
enum SensorType { Other = 1, VoltsDC = 4, Amperes = 5, Watts = 6, Hertz = 7, Celsius = 8 };

// Also the parent that each sensor names in the entity table.
constexpr std::uint32_t kChassisIndex = 1;

// Describes one reading for both tables; `value` picks its field in the snapshot. The raw integer
// is sent as it is, and scale and precision tell the client how to read it: a frequency of 9850 at
// mega with precision 2 is 98.50 MHz, a power of 1005 at precision 1 is 100.5 W.
struct Sensor {
    const char* name;
    const char* descr;
    SensorType type;
    int scale;
    int precision;
    const char* units;
    std::int32_t TxReadings::*value;
};

// In the order of the panel; a sensor's entity index is its place here plus two.
const Sensor kSensors[] = {
    {"frequency", "Carrier frequency", Hertz, kScaleMega, 2, "MHz", &TxReadings::freq},
    {"forward", "Forward power", Watts, kScaleUnits, 1, "W", &TxReadings::forward},
    {"reflected", "Reflected power", Watts, kScaleUnits, 1, "W", &TxReadings::reflect},
    {"temperature", "Temperature", Celsius, kScaleUnits, 1, "C", &TxReadings::temp},
    {"supply", "Supply voltage", VoltsDC, kScaleUnits, 1, "V", &TxReadings::volt},
    {"current", "Supply current", Amperes, kScaleUnits, 1, "A", &TxReadings::current},
    {"modulation", "Modulation", Other, kScaleUnits, 0, "%", &TxReadings::mod},
    {"audio_left", "Audio level, left", Other, kScaleUnits, 0, "", &TxReadings::audioLeft},
    {"audio_right", "Audio level, right", Other, kScaleUnits, 0, "", &TxReadings::audioRight},
};

// The base is taken by value, so the constants it is called with stay as they are.
Oid operator+(Oid base, std::initializer_list<std::uint32_t> tail) {
    base.insert(base.end(), tail);
    return base;
}

Value integer(std::int64_t v) { return {ValueType::Integer, v, {}, {}}; }
Value text(const QString& s) { return {ValueType::OctetString, 0, s.toUtf8().toStdString(), {}}; }
Value text(const char* s) { return {ValueType::OctetString, 0, s, {}}; }
// For octets that may hold zeros, such as a date; text(const char*) would stop at the first one.
Value bytes(std::string b) { return {ValueType::OctetString, 0, std::move(b), {}}; }
Value truth(bool b) { return integer(b ? kTruthTrue : kTruthFalse); }
// Kept bit for bit in the signed number: a count above 2^63-1 looks negative there until it is
// cast back to unsigned.
Value counter64(std::uint64_t v) { return {ValueType::Counter64, static_cast<std::int64_t>(v), {}, {}}; }
Value objectId(Oid oid) { return {ValueType::ObjectId, 0, {}, std::move(oid)}; }

// TXWATCH-MIB's severity: warning(1), critical(2); an alarm is never info.
int severityNumber(const QString& severity) { return parseSeverity(severity) == Severity::Critical ? 2 : 1; }

// Padded to five digits, 42 giving "00042"; a longer ID is not cut. Negative means no frame has
// been seen yet and gives an empty text.
QString transmitterText(std::int32_t id) {
    return id < 0 ? QString() : QStringLiteral("%1").arg(id, 5, 10, QChar(u'0'));
}

// Fills columns 2 to 16 for the chassis at index 1 and the nine sensors at 2 to 10. A row's ID is
// table.1.column.index, so table.1.7.3 holds the name "forward".
void entityRows(std::vector<Row>& rows, const ExportSnapshot& s, const QString& version) {
    const Oid entry = kEntPhysicalTable + std::initializer_list<std::uint32_t>{1};
    const std::uint32_t count = std::size(kSensors) + 1;
    // Column by column, each in index order: the rows come out sorted.
    const auto column = [&](std::uint32_t col, const auto& valueOf) {
        for (std::uint32_t index = 1; index <= count; ++index)
            rows.push_back({entry + std::initializer_list<std::uint32_t>{col, index}, valueOf(index)});
    };
    // Valid from index 2 up: the callbacks must test for the chassis first, or index 1 would reach
    // before the array.
    const auto sensor = [](std::uint32_t index) -> const Sensor& { return kSensors[index - 2]; };
    column(2, [&](std::uint32_t i) {
        return i == kChassisIndex ? text("FM broadcast transmitter") : text(sensor(i).descr);
    });
    // 0.0 is the customary null object ID, here for "no vendor type known".
    column(3, [](std::uint32_t) { return objectId({0, 0}); });
    // The chassis is contained in nothing, which the MIB writes as 0; the sensors are contained in
    // the chassis.
    column(4, [](std::uint32_t i) { return integer(i == kChassisIndex ? 0 : kChassisIndex); });
    column(5, [](std::uint32_t i) { return integer(i == kChassisIndex ? kClassChassis : kClassSensor); });
    // Position within the parent: -1 for the chassis, then 1 for the sensor at index 2. Without
    // the cast the -1 would turn unsigned and come out as 4294967295.
    column(6, [](std::uint32_t i) { return integer(i == kChassisIndex ? -1 : static_cast<std::int64_t>(i) - 1); });
    column(7, [&](std::uint32_t i) { return i == kChassisIndex ? text(s.station) : text(sensor(i).name); });
    // Columns with nothing to tell still get a row for each index, so that the table has no holes.
    column(8, [](std::uint32_t) { return text(""); });
    column(9, [](std::uint32_t) { return text(""); });
    column(10,
           [&](std::uint32_t i) { return i == kChassisIndex ? text(QStringLiteral("txwatch ") + version) : text(""); });
    // The serial number column carries the transmitter's ID.
    column(11, [&](std::uint32_t i) { return i == kChassisIndex ? text(transmitterText(s.transmitterId)) : text(""); });
    column(12, [](std::uint32_t) { return text(""); });
    column(13, [](std::uint32_t) { return text(""); });
    column(14, [](std::uint32_t) { return text(""); });
    column(15, [](std::uint32_t) { return text(""); });
    column(16, [](std::uint32_t) { return truth(false); });
}

// The index is k + 2, the same as in entityRows; a client joins the two tables by it, so a change
// to one numbering must be made in both.
void sensorRows(std::vector<Row>& rows, const ExportSnapshot& s) {
    const Oid entry = kEntPhySensorTable + std::initializer_list<std::uint32_t>{1};
    const auto column = [&](std::uint32_t col, const auto& valueOf) {
        for (std::uint32_t k = 0; k < std::size(kSensors); ++k)
            rows.push_back({entry + std::initializer_list<std::uint32_t>{col, k + 2}, valueOf(kSensors[k])});
    };
    const bool up = s.raw.valid;
    column(1, [](const Sensor& x) { return integer(x.type); });
    column(2, [](const Sensor& x) { return integer(x.scale); });
    column(3, [](const Sensor& x) { return integer(x.precision); });
    column(4, [&](const Sensor& x) {
        // While blanked the value is not in use: it reads zero beside "unavailable".
        const std::int64_t v = up ? s.raw.*(x.value) : 0;
        // The MIB limits a sensor value to plus or minus 1000000000.
        return integer(std::clamp<std::int64_t>(v, -1000000000, 1000000000));
    });
    // Follows the same flag as the value, so a zero sent for blanked readings can be told from a
    // measured zero.
    column(5, [&](const Sensor&) { return integer(up ? kSensorOk : kSensorUnavailable); });
    column(6, [](const Sensor& x) { return text(x.units); });
}

void stationRows(std::vector<Row>& rows, const ExportSnapshot& s, const QString& version, const QDateTime& now) {
    const Oid station = kTxwatchArc + std::initializer_list<std::uint32_t>{1, 1};
    const auto scalar = [&](std::uint32_t n, Value v) {
        // A scalar's single instance ends in 0: number 3 is found at arc.1.1.3.0.
        rows.push_back({station + std::initializer_list<std::uint32_t>{n, 0}, std::move(v)});
    };
    scalar(1, text(s.station));
    scalar(2, text(version));
    // The last flags may outlive the readings, so both count as false while these are blanked.
    scalar(3, truth(s.onAir && s.raw.valid));
    scalar(4, truth(s.locked && s.raw.valid));
    scalar(5, truth(s.telemetryUp));
    // Seconds since the last frame, or -1 before the first. A frame stamped later than `now` gives
    // 0 rather than a negative age that could be taken for "none", and the upper limit is the
    // largest 32-bit integer.
    const std::int64_t age =
        s.lastFrame.isValid() ? std::clamp<std::int64_t>(s.lastFrame.secsTo(now), 0, 2147483647) : -1;
    scalar(6, integer(age));
    scalar(7, counter64(s.framesDecoded));
    scalar(8, counter64(s.linesDropped));
    scalar(9, integer(s.transmitterId));

    // The active alarms; an alarm's index is its place among all the station's alarms.
    const Oid entry = kTxwatchArc + std::initializer_list<std::uint32_t>{1, 2, 1};
    for (std::uint32_t col = 2; col <= 5; ++col) {
        for (std::size_t k = 0; k < s.alarms.size(); ++k) {
            const AlarmState& a = s.alarms[k];
            // Skipped without renumbering: if only the first and third alarms are active their
            // indexes are 1 and 3, and the third keeps its index when the first clears.
            if (!a.active) continue;
            Value v;
            switch (col) {
            case 2:
                v = text(a.name);
                break;
            case 3:
                v = integer(severityNumber(a.severity));
                break;
            case 4:
                v = bytes(dateAndTime(a.since));
                break;
            default:
                v = truth(a.acknowledged);
                break;
            }
            rows.push_back({entry + std::initializer_list<std::uint32_t>{col, static_cast<std::uint32_t>(k + 1)}, v});
        }
    }
}

const Oid kNotifyObjects = kTxwatchArc + std::initializer_list<std::uint32_t>{1, 3};
// The 0 before a notification's own number is the SMI convention that lets it be translated to an
// SNMPv1 trap and back.
const Oid kNotifications = kTxwatchArc + std::initializer_list<std::uint32_t>{0};

Row notifyRow(std::uint32_t n, Value v) {
    return {kNotifyObjects + std::initializer_list<std::uint32_t>{n, 0}, std::move(v)};
}

}  // namespace

// The rows of buildTree lie under these three roots; a table added elsewhere needs its root here
// too.
std::vector<Oid> registeredRoots() { return {kEntPhysicalTable, kEntPhySensorTable, kTxwatchArc}; }

// An ID counts as its own prefix. The length test comes first because std::equal would read past
// the end of a shorter ID.
bool startsWith(const Oid& oid, const Oid& prefix) {
    return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

std::string oidText(const Oid& oid) {
    std::string out;
    for (std::uint32_t n : oid) {
        if (!out.empty()) out += '.';
        out += std::to_string(n);
    }
    return out;
}

// Exact match or null. The pointer leads into `rows` and holds only while the tree lives and its
// rows are unchanged.
const Row* Tree::get(const Oid& oid) const {
    const auto it =
        std::lower_bound(rows.begin(), rows.end(), oid, [](const Row& r, const Oid& o) { return r.oid < o; });
    return it != rows.end() && it->oid == oid ? &*it : nullptr;
}

// The step of an SNMP walk: the first row after `oid`, which need not be a row itself. Asked for a
// table's root it gives that table's first cell; past the last row under `root` it gives null, so
// a walk does not run on into the next table.
const Row* Tree::next(const Oid& oid, const Oid& root) const {
    const auto it =
        std::upper_bound(rows.begin(), rows.end(), oid, [](const Oid& o, const Row& r) { return o < r.oid; });
    return it != rows.end() && startsWith(it->oid, root) ? &*it : nullptr;
}

Tree buildTree(const ExportSnapshot& s, const QString& version, const QDateTime& now) {
    Tree tree;
    // 150 entity cells, 54 sensor cells and 9 scalars make 213 rows, and each active alarm adds 4,
    // so up to ten active alarms fit without growing.
    tree.rows.reserve(256);
    entityRows(tree.rows, s, version);
    sensorRows(tree.rows, s);
    stationRows(tree.rows, s, version, now);
    // The station's rows come last whatever their ID, so the order is settled here and not left to
    // the order of the calls above.
    std::sort(tree.rows.begin(), tree.rows.end(), [](const Row& a, const Row& b) { return a.oid < b.oid; });
    return tree;
}

// Packs a time into the 11 octets of SNMP's DateAndTime, in UTC: 2024 becomes 0x07 0xE8, high byte
// first, and 730 ms become 7 tenths. An invalid time gives eight zero octets, the short form
// without a zone.
std::string dateAndTime(const QDateTime& time) {
    if (!time.isValid()) return std::string(8, '\0');
    const QDateTime utc = time.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    const int year = std::clamp(d.year(), 0, 65535);
    const char out[] = {static_cast<char>(year >> 8),
                        static_cast<char>(year & 0xff),
                        static_cast<char>(d.month()),
                        static_cast<char>(d.day()),
                        static_cast<char>(t.hour()),
                        static_cast<char>(t.minute()),
                        static_cast<char>(t.second()),
                        static_cast<char>(t.msec() / 100),
                        '+',
                        0,
                        0};
    // The length is passed because the closing zone octets, and often others such as midnight's
    // hour, are zero and would end a C string.
    return std::string(out, sizeof out);
}

// Alarms give traps 1 (raised) and 2 (cleared) with name, severity and reading; telemetry gives 3
// (lost) and 4 (restored) with the station's name. Other kinds give none, which tells the caller
// to queue nothing.
std::optional<Notification> notificationOf(const JournalEvent& event, const QString& station) {
    Notification n;
    if (event.kind == eventkind::kAlarmRaised || event.kind == eventkind::kAlarmCleared) {
        n.trap = kNotifications +
                 std::initializer_list<std::uint32_t>{event.kind == eventkind::kAlarmRaised ? 1u : 2u};
        // The event's own values come first; its subject, and below its severity, stand in where
        // the values hold no such text.
        const QString name = event.values.value(QStringLiteral("alarm")).toString(event.subject);
        n.varbinds.push_back(notifyRow(1, text(name)));
        n.varbinds.push_back(notifyRow(
            2, integer(severityNumber(event.values.value(QStringLiteral("severity")).toString(event.severity)))));
        n.varbinds.push_back(notifyRow(3, text(event.values.value(QStringLiteral("reading")).toString())));
    } else if (event.kind == eventkind::kTelemetryLost || event.kind == eventkind::kTelemetryRestored) {
        n.trap = kNotifications +
                 std::initializer_list<std::uint32_t>{event.kind == eventkind::kTelemetryLost ? 3u : 4u};
        // Sent under the ID of the station name's scalar, the one stationRows answers for.
        n.varbinds.push_back({kTxwatchArc + std::initializer_list<std::uint32_t>{1, 1, 1, 0}, text(station)});
    } else {
        return std::nullopt;
    }
    // Common to the four traps and last in each: when the event happened, which can be well before
    // a queued notification is sent.
    n.varbinds.push_back(notifyRow(4, bytes(dateAndTime(event.time))));
    return n;
}

// The wait grows with the failures in a row: 1, 2, 4, then 5 seconds from the third on, so a
// master that returns is found soon however long it was away.
int retrySeconds(int failures) {
    if (failures <= 0) return 1;
    if (failures == 1) return 2;
    if (failures == 2) return 4;
    return 5;
}

}  // namespace txw::snmp
