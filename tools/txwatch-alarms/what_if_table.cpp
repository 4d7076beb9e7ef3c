/*
 * Pairs the transitions of a what-if run with those the journal recorded and renders the result as
 * aligned text or CSV. sideBySide first turns the journal into transitions through
 * journalTransitions, matches the two lists, sorts the rows by time and summarizes each side over
 * the same range. plainText and csvText only read the finished table and leave out the same
 * alarms, so the two formats agree on what they show.
 */
#include "tools/txwatch-alarms/what_if_table.h"

#include "station/events/event_kinds.h"
#include "station/history/export_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace txw::whatif {
namespace {

std::string timeText(const std::optional<std::int64_t>& ms) {
    return ms ? history::isoLocal(history::floorDiv(*ms, 1000)) : std::string("-");
}

std::string durationText(std::int64_t ms) {
    // Rounding to the nearest second comes before the unit is chosen, so 59,600 ms becomes 60 and
    // prints as "1 min 0 s", never as "60 s". From an hour up the seconds are dropped: 3,659 s
    // prints as "1 h 0 min".
    const std::int64_t s = (ms + 500) / 1000;
    char buf[48];
    if (s < 60)
        std::snprintf(buf, sizeof buf, "%lld s", static_cast<long long>(s));
    else if (s < 3600)
        std::snprintf(buf, sizeof buf, "%lld min %lld s", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld h %lld min", static_cast<long long>(s / 3600),
                      static_cast<long long>(s % 3600 / 60));
    return buf;
}

const char* kindName(AlarmTransition::Kind kind) { return kind == AlarmTransition::Raised ? "raised" : "cleared"; }

bool anything(const SideBySide& t, std::size_t i) {
    // Active time counts on its own, so an alarm that was active without being raised in the range
    // still gets its summary line.
    return t.whatIf[i].raised > 0 || t.whatIf[i].activeMs > 0 || t.journal[i].raised > 0 || t.journal[i].activeMs > 0;
}

std::string padded(std::string text, std::size_t width) {
    // Text that fills the width is kept whole but gets no gap after it, so each column must be
    // wider than its longest entry.
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

std::vector<AlarmTransition> journalTransitions(const QList<JournalEvent>& events) {
    std::vector<AlarmTransition> out;
    for (const JournalEvent& e : events) {
        const bool raised = e.kind == eventkind::kAlarmRaised;
        if (!raised && e.kind != eventkind::kAlarmCleared) continue;
        const auto id = alarmByName(e.subject);
        if (!id) continue;
        // Whatever is not "warning" becomes Critical, an unexpected severity included.
        out.push_back({raised ? AlarmTransition::Raised : AlarmTransition::Cleared, *id,
                       e.severity == QLatin1String("warning") ? Severity::Warning : Severity::Critical,
                       e.time.toMSecsSinceEpoch(), e.text});
    }
    // Pairing takes the earliest match, so it needs time order. The stable sort keeps events of
    // the same millisecond in the journal's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const AlarmTransition& a, const AlarmTransition& b) { return a.atMs < b.atMs; });
    return out;
}

SideBySide sideBySide(const std::vector<AlarmTransition>& whatIf, const QList<JournalEvent>& journal,
                      std::int64_t fromMs, std::int64_t toMs) {
    SideBySide t;
    const std::vector<AlarmTransition> recorded = journalTransitions(journal);
    std::vector<bool> paired(recorded.size(), false);
    for (const AlarmTransition& w : whatIf) {
        SideRow row{w.alarm, w.kind, w.atMs, std::nullopt};
        for (std::size_t j = 0; j < recorded.size(); ++j) {
            const AlarmTransition& r = recorded[j];
            // Takes the first free match in time order, not the nearest. For a what-if raise at
            // 20,000 ms, journal raises at 11,000 and 20,500 both lie within kPairMs, and the one
            // at 11,000 is taken. A difference of exactly kPairMs still pairs.
            if (paired[j] || r.alarm != w.alarm || r.kind != w.kind || std::llabs(r.atMs - w.atMs) > kPairMs) continue;
            paired[j] = true;
            row.journalMs = r.atMs;
            break;
        }
        t.rows.push_back(row);
    }
    for (std::size_t j = 0; j < recorded.size(); ++j)
        if (!paired[j]) t.rows.push_back({recorded[j].alarm, recorded[j].kind, std::nullopt, recorded[j].atMs});
    // Each row has at least one of its two times, which is why journalMs can be read without a
    // test when whatIfMs is empty.
    std::stable_sort(t.rows.begin(), t.rows.end(), [](const SideRow& a, const SideRow& b) {
        return (a.whatIfMs ? *a.whatIfMs : *a.journalMs) < (b.whatIfMs ? *b.whatIfMs : *b.journalMs);
    });
    // Counted from the full lists, not from the rows, so pairing has no influence on the totals.
    t.whatIf = summarize(whatIf, fromMs, toMs);
    t.journal = summarize(recorded, fromMs, toMs);
    return t;
}

std::string plainText(const SideBySide& t) {
    std::string out;
    if (t.rows.empty()) {
        out += "No alarm would have been raised or cleared, and the journal recorded none.\n";
        return out;
    }
    constexpr std::size_t kAlarm = 13, kEvent = 9, kTime = 27;
    out += padded("ALARM", kAlarm) + padded("EVENT", kEvent) + padded("WHAT-IF", kTime) + "JOURNAL\n";
    for (const SideRow& r : t.rows)
        out += padded(alarmName(r.alarm), kAlarm) + padded(kindName(r.kind), kEvent) +
               padded(timeText(r.whatIfMs), kTime) + timeText(r.journalMs) + "\n";
    out += "\n" + padded("ALARM", kAlarm) + padded("WHAT-IF RAISED", 16) + padded("WHAT-IF ACTIVE", 17) +
           padded("JOURNAL RAISED", 16) + "JOURNAL ACTIVE\n";
    for (std::size_t i = 0; i < t.whatIf.size(); ++i) {
        if (!anything(t, i)) continue;
        out += padded(alarmName(static_cast<AlarmId>(i)), kAlarm) + padded(std::to_string(t.whatIf[i].raised), 16) +
               padded(durationText(t.whatIf[i].activeMs), 17) + padded(std::to_string(t.journal[i].raised), 16) +
               durationText(t.journal[i].activeMs) + "\n";
    }
    return out;
}

std::string csvText(const SideBySide& t) {
    // Two tables with different columns share the output, split by a blank line, and both headers
    // appear even when there are no rows.
    std::string out = "alarm,event,what_if,journal\n";
    for (const SideRow& r : t.rows)
        out += std::string(alarmName(r.alarm)) + "," + kindName(r.kind) + "," +
               (r.whatIfMs ? timeText(r.whatIfMs) : "") + "," + (r.journalMs ? timeText(r.journalMs) : "") + "\n";
    out += "\nalarm,what_if_raised,what_if_active_s,journal_raised,journal_active_s\n";
    for (std::size_t i = 0; i < t.whatIf.size(); ++i) {
        if (!anything(t, i)) continue;
        // Same rounding as durationText, but always in seconds: 1,499 ms gives 1 and 1,500 ms
        // gives 2.
        out += std::string(alarmName(static_cast<AlarmId>(i))) + "," + std::to_string(t.whatIf[i].raised) + "," +
               std::to_string((t.whatIf[i].activeMs + 500) / 1000) + "," + std::to_string(t.journal[i].raised) + "," +
               std::to_string((t.journal[i].activeMs + 500) / 1000) + "\n";
    }
    return out;
}

}  // namespace txw::whatif
