// The command line of txwatch-events: times, filters and the usage errors.
#include "tools/txwatch-events/cli_options.h"

#include <gtest/gtest.h>

namespace txw {
namespace {

const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

struct TimeCase {
    const char* text;
    const char* expectedUtc;  // ISO, or "" when refused
};

class TimeArg : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeArg, Parses) {
    qputenv("TZ", "UTC");
    const auto t = parseTimeArg(QString::fromUtf8(GetParam().text), kNow);
    if (*GetParam().expectedUtc == '\0') {
        EXPECT_FALSE(t.has_value()) << t->toString(Qt::ISODate).toStdString();
        return;
    }
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->toUTC().toString(Qt::ISODate).toStdString(), GetParam().expectedUtc);
}

INSTANTIATE_TEST_SUITE_P(Times, TimeArg,
                         ::testing::Values(TimeCase{"90s", "2026-03-14T11:58:30Z"},
                                           TimeCase{"30m", "2026-03-14T11:30:00Z"},
                                           TimeCase{"24h", "2026-03-13T12:00:00Z"},
                                           TimeCase{"7d", "2026-03-07T12:00:00Z"},
                                           TimeCase{"2026-03-14T03:12:05+01:00", "2026-03-14T02:12:05Z"},
                                           TimeCase{"2026-03-14 03:12", "2026-03-14T03:12:00Z"},
                                           TimeCase{"2026-03-14T03:12:05Z", "2026-03-14T03:12:05Z"},
                                           TimeCase{"2026-03-14", "2026-03-14T00:00:00Z"}, TimeCase{"2026-02-30", ""},
                                           TimeCase{"yesterday", ""}, TimeCase{"-5m", ""}, TimeCase{"5w", ""},
                                           TimeCase{"", ""}, TimeCase{"2026-03-14T25:00", ""}));

EventsOptions parse(QStringList args) {
    args.prepend(QStringLiteral("txwatch-events"));
    return parseEventsOptions(args, kNow);
}

TEST(EventsOptions, FiltersAndFormats) {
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
    const struct {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{"--since"}, "--since needs a value"},
        {{"--since", "soon"}, "--since: not a time"},
        {{"--severity", "fatal"}, "not a severity"},
        {{"--csv", "--json"}, "exclude each other"},
        {{"--limit", "0"}, "--limit"},
        {{"--csv=yes"}, "takes no value"},
        {{"--since", "1h", "--until", "2h"}, "later than --since"},
        {{"--frobnicate"}, "unknown option: --frobnicate"},
    };
    for (const auto& c : cases) {
        const auto o = parse(c.args);
        EXPECT_TRUE(o.error.contains(QLatin1String(c.mentions)))
            << c.args.join(' ').toStdString() << " -> " << o.error.toStdString();
    }
}

}  // namespace
}  // namespace txw
