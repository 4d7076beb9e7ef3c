// What the station's part of the SNMP tree holds at one moment: the entity and sensor tables
// that any management system knows, and the station's own objects under the txwatch arc, as a
// sorted list of object identifiers and typed values. Plain values built from the station's
// snapshot; the agent's thread answers GET and GETNEXT from them. The notifications the journal's
// events become are built here too.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/events/journal_event.h"
#include "station/snapshot/station_snapshot.h"

namespace txw::snmp {

using Oid = std::vector<std::uint32_t>;

// The station's enterprise arc, the one place it is written: net-snmp's experimental arc
// (netSnmpExperimental.88, 1.3.6.1.4.1.8072.9999.88) until the project has a number of its own.
inline const Oid kTxwatchArc{1, 3, 6, 1, 4, 1, 8072, 9999, 88};

// The subtrees the agent registers with the master.
inline const Oid kEntPhysicalTable{1, 3, 6, 1, 2, 1, 47, 1, 1, 1};
inline const Oid kEntPhySensorTable{1, 3, 6, 1, 2, 1, 99, 1, 1};
std::vector<Oid> registeredRoots();

// snmpTrapOID.0, the second varbind of every notification.
inline const Oid kSnmpTrapOid{1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};

enum class ValueType : std::uint8_t { Integer, OctetString, ObjectId, Counter64, Gauge32, Unsigned32 };

struct Value {
    ValueType type = ValueType::Integer;
    std::int64_t number = 0;  // Integer (signed 32 bits), Counter64, Gauge32, Unsigned32
    std::string bytes;        // OctetString
    Oid oid;                  // ObjectId
    bool operator==(const Value&) const = default;
};

struct Row {
    Oid oid;
    Value value;
};

struct Tree {
    std::vector<Row> rows;  // sorted by oid, no two alike

    // The row at exactly `oid`.
    const Row* get(const Oid& oid) const;
    // The first row after `oid` that still lies under `root`.
    const Row* next(const Oid& oid, const Oid& root) const;
};

// Whether `prefix` is the start of `oid` (or all of it).
bool startsWith(const Oid& oid, const Oid& prefix);
// "1.3.6.1..." for messages and tests.
std::string oidText(const Oid& oid);

// The tree the snapshot shows at `now` (UTC), for a station of `version`.
Tree buildTree(const ExportSnapshot& s, const QString& version, const QDateTime& now);

// An SNMP DateAndTime of eleven octets, in UTC ("+0:0"); eight zero octets for an invalid time.
std::string dateAndTime(const QDateTime& utc);

struct Notification {
    Oid trap;                   // the value of snmpTrapOID.0
    std::vector<Row> varbinds;  // after sysUpTime and snmpTrapOID, which the library adds
};

// The notification a journal event becomes: alarm.raised and alarm.cleared (alarm name,
// severity, reading, time), telemetry.lost and telemetry.restored (station name, time); none for
// any other event.
std::optional<Notification> notificationOf(const JournalEvent& event, const QString& station);

// The pause before the next attempt to reach the master after `failures` failed ones in a row:
// 1, 2, 4 s, then every 5 s (so that a master that is back is found within a few seconds).
int retrySeconds(int failures);

}  // namespace txw::snmp
