// The what-if's output: each raise and clear of the what-if beside the journal's own, and a
// summary per alarm, as aligned text or CSV.
#pragma once

#include "station/alarms/alarm_rules.h"
#include "station/events/journal_event.h"
#include "tools/txwatch-alarms/what_if.h"

#include <QList>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace txw::whatif {

// A raise or clear seen by the what-if, the journal, or both (within kPairMs of each other).
struct SideRow {
    AlarmId alarm;
    AlarmTransition::Kind kind;
    std::optional<std::int64_t> whatIfMs, journalMs;
};
inline constexpr std::int64_t kPairMs = 10'000;

struct SideBySide {
    std::vector<SideRow> rows;  // by time
    std::array<AlarmSummary, kAlarmCount> whatIf{}, journal{};
};

// The journal's alarm.raised / alarm.cleared events as the engine's transitions (others and
// unknown alarms are passed over).
std::vector<AlarmTransition> journalTransitions(const QList<JournalEvent>& events);

SideBySide sideBySide(const std::vector<AlarmTransition>& whatIf, const QList<JournalEvent>& journal,
                      std::int64_t fromMs, std::int64_t toMs);

std::string plainText(const SideBySide& table);
std::string csvText(const SideBySide& table);

}  // namespace txw::whatif
