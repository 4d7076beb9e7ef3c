// The shared event types: the one severity and its names, and the one rule for lists of kinds.
#include "station/events/event_kinds.h"
#include "station/events/severity.h"

#include <gtest/gtest.h>

namespace {

using txw::Severity;

TEST(Severity, NamesReadBack) {
    for (Severity s : {Severity::Info, Severity::Warning, Severity::Critical})
        EXPECT_EQ(txw::parseSeverity(txw::severityName(s)), s) << txw::severityName(s).toStdString();
    EXPECT_EQ(txw::severityName(Severity::Info), "info");
    EXPECT_EQ(txw::severityName(Severity::Warning), "warning");
    EXPECT_EQ(txw::severityName(Severity::Critical), "critical");
}

TEST(Severity, ParseTable) {
    const struct {
        const char* text;
        std::optional<Severity> expected;
    } cases[] = {
        {"info", Severity::Info},   {"Warning", Severity::Warning}, {" CRITICAL ", Severity::Critical},
        {"", std::nullopt},         {"crit", std::nullopt},         {"2", std::nullopt},
        {"loud", std::nullopt},     {"info.", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(txw::parseSeverity(c.text), c.expected) << c.text;
}

TEST(Severity, OfAnEventUnknownIsInfo) {
    txw::JournalEvent e;
    for (const auto& [text, expected] : {std::pair{"critical", Severity::Critical}, std::pair{"warning", Severity::Warning},
                                         std::pair{"nonsense", Severity::Info}, std::pair{"", Severity::Info}}) {
        e.severity = text;
        EXPECT_EQ(txw::eventSeverity(e), expected) << text;
    }
    // The order routes by: a channel "from warning" takes critical too.
    EXPECT_LT(Severity::Info, Severity::Warning);
    EXPECT_LT(Severity::Warning, Severity::Critical);
}

TEST(KindMatches, Table) {
    const struct {
        QStringList kinds;
        const char* kind;
        bool match;
    } cases[] = {
        {{}, "alarm.raised", true},
        // The family by its name, as the alerts' settings write it...
        {{"alarm"}, "alarm.raised", true},
        {{"alarm"}, "alarm.acknowledged", true},
        {{"alarm"}, "alarmist.x", false},
        // ... and with ".*", as the journal's filters write it: the same family.
        {{"alarm.*"}, "alarm.raised", true},
        {{"alarm.*"}, "alarm.acknowledged", true},
        {{"alarm.*"}, "alarmist.x", false},
        {{"alarm.*"}, "alarm", false},
        {{"alarm.*"}, "telemetry.lost", false},
        // A kind takes itself only.
        {{"alarm.raised"}, "alarm.raised", true},
        {{"alarm.raised"}, "alarm.cleared", false},
        {{"alarm.raised"}, "alarm.raised_x", false},
        {{"alarm.raised"}, "alarm", false},
        // Kinds are matched with regard to case.
        {{"Alarm"}, "alarm.raised", false},
        {{"telemetry", "serial"}, "serial.lost", true},
        {{"telemetry", "serial.*"}, "set.sent", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(txw::kindMatches(c.kinds, c.kind), c.match) << c.kinds.join(',').toStdString() << " / " << c.kind;
}

}  // namespace
