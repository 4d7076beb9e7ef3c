// The command line of txwatch-events: filters, formats and the usage errors.
#include "tools/txwatch-events/cli_options.h"

#include <gtest/gtest.h>

namespace txw {
namespace {

// Checks how txwatch-events turns its arguments into a query, a format and an error text, without
// starting the program. The clock is a fixed noon handed to the parser through parse(), so
// relative times such as 1h have exact expected values.
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

// The parser takes the whole argument list, program name first, so the name is put in front here.
EventsOptions parse(QStringList args) {
    args.prepend(QStringLiteral("txwatch-events"));
    return parseEventsOptions(args, kNow);
}

TEST(EventsOptions, FiltersAndFormats) {
    // Mixes both spellings, --until=VALUE and --since VALUE. The repeated --kind adds to the list
    // instead of replacing it.
    const auto o = parse({"--since", "1h", "--until=2026-03-14T12:30:00Z", "--kind", "alarm.*,set.sent", "--kind",
                          "login.failed", "--severity", "warning,critical", "--csv", "--follow", "--limit", "5"});
    ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_EQ(o.query.from, kNow.addSecs(-3600));
    EXPECT_EQ(o.query.until, kNow.addSecs(1800));
    EXPECT_EQ(o.query.kinds, (QStringList{"alarm.*", "set.sent", "login.failed"}));
    EXPECT_EQ(o.query.severities, (QStringList{"warning", "critical"}));
    EXPECT_EQ(o.format, EventsFormat::Csv);
    EXPECT_TRUE(o.follow);
    EXPECT_EQ(o.query.limit, 5);
}

TEST(EventsOptions, UsageErrorsNameTheOption) {
    // Each row expects a piece of the error text. In the reversed range, 1h means 11:00 and 2h
    // means 10:00, so the end lies before the start.
    const struct {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{"--since"}, "--since needs a value"},
        {{"--since", "soon"}, "--since 'soon': expected a date"},
        {{"--severity", "fatal"}, "not a severity"},
        {{"--csv", "--json"}, "exclude each other"},
        {{"--limit", "0"}, "--limit"},
        {{"--csv=yes"}, "takes no value"},
        {{"--since", "1h", "--until", "2h"}, "later than --since"},
        {{"--frobnicate"}, "unknown option: --frobnicate"},
        {{"--kind", "alarm.raised,al*rm"}, "--kind: not a kind: al*rm"},
        {{"--kind", "alarm..raised"}, "--kind: not a kind"},
        {{"--kind", "*"}, "--kind: not a kind"},
    };
    for (const auto& c : cases) {
        const auto o = parse(c.args);
        EXPECT_TRUE(o.error.contains(QLatin1String(c.mentions)))
            << c.args.join(' ').toStdString() << " -> " << o.error.toStdString();
    }
}

}  // namespace
}  // namespace txw
