// The times and spans the tools take: what is accepted, at which instant, and the words of
// what is refused.
#include "station/core/time_args.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace txw::timeargs {
namespace {

// Runs tables of typed times through the parsers and compares each result with an instant worked
// out beforehand. The clock is never read: this constant is passed in as the present, so spans
// such as 90s have fixed answers. Texts without an offset also depend on the process's time zone,
// which the first test pins through a scoped object. Later tests check the refusals, the same
// parsing in whole seconds, and a round trip through the formatter.
constexpr std::int64_t kNowMs = 1773489600000;  // 2026-03-14T12:00:00Z

// Holds the process's TZ for as long as the object lives. The setting is global, so tests running
// on other threads would see it too. The destructor leaves TZ unset, and tzset makes the C library
// take up each change.
class LocalZone {
public:
    explicit LocalZone(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~LocalZone() {
        ::unsetenv("TZ");
        ::tzset();
    }
};

TEST(TimeArguments, AcceptedTextsAndTheirInstant) {
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before
    // the first case. A named zone also brings its summer rule, so 12:00 in July is 10:00Z while
    // 18:14:03 in December is 17:14:03Z.
    const LocalZone zone("Europe/Berlin");
    struct Case {
        const char* text;
        // An offset is subtracted to reach UTC: 17:14:03-0530 becomes 22:44:03Z.
        std::int64_t utcMs;
    };
    // The list type is spelled out because nested braces alone give the range-for no element type
    // to deduce.
    for (const Case& c : std::initializer_list<Case>{
             {"2026-12-18T17:14:03Z", 1797614043000},
             {"2026-12-18T17:14:03+01:00", 1797610443000},
             {"2026-12-18T17:14:03-0530", 1797633843000},
             {"2026-12-18T17:14:03+01", 1797610443000},
             {"2026-12-18 18:14:03", 1797614043000},  // local (CET, +01:00)
             {"2026-12-18T18:14", 1797614040000},
             {"2026-12-18", 1797548400000},            // local midnight
             {"2026-07-01T12:00:00", 1782900000000},   // local summer time (+02:00)
             {"2024-02-29T00:00:00Z", 1709164800000},  // a leap day
             {"2026-12-18T17:14:03.999Z", 1797614043999},
             {"2026-03-14T03:12:05.123456Z", 1773457925123},  // six fractional digits, kept to the ms
             {"2026-03-14T03:12:05.1Z", 1773457925100},
             {"2026-03-14T03:12:05,5Z", 1773457925500},
             {"2026-03-14T03:12:05.123456789012Z", 1773457925123},
             {"2026-12-12T03:00+14:00", 1796994000000},  // the easternmost zone
             {"2026-12-12T03:00-12:00", 1797087600000},  // the westernmost
             {"90s", kNowMs - 90000},
             {"30m", kNowMs - 1800000},
             {"24h", kNowMs - 86400000},
             {"7d", kNowMs - 7 * 86400000LL},
             {"0s", kNowMs},
             {" 7d ", kNowMs - 7 * 86400000LL},
         }) {
        std::string why;
        const auto ms = parseTimeArgument(c.text, kNowMs, &why);
        // Stops the test at the first refused text, since the next line dereferences the result.
        ASSERT_TRUE(ms) << c.text << ": " << why;
        EXPECT_EQ(*ms, c.utcMs) << c.text;
    }
}

TEST(TimeArguments, RefusedTextsSayWhy) {
    struct Case {
        const char* text;
        // A fragment that the message must contain, not the whole of it.
        const char* why;
    };
    for (const Case& c : std::initializer_list<Case>{
             // A date followed by what looks like an offset is no time of day.
             {"2026-12-12-18:03", "expected the time of day after the date as THH:MM"},
             {"2026-12-12T03:00+14:01", "the offset must lie from -12:00 to +14:00"},
             {"2026-12-12T03:00-12:01", "the offset must lie from -12:00 to +14:00"},
             {"2026-12-12T03:00+18:00", "the offset must lie from -12:00 to +14:00"},
             {"2026-12-12T03:00+01:60", "the offset's minutes must lie from 00 to 59"},
             {"2026-12-12T03:00+1", "expected an offset as +HH:MM"},
             {"2026-12-12T03:00+01:", "expected an offset as +HH:MM"},
             {"2026-02-30", "the day does not exist in that month"},
             {"2026-02-29", "the day does not exist in that month"},
             {"2026-04-31", "the day does not exist in that month"},
             {"2026-13-01", "the month must lie from 01 to 12"},
             {"1969-12-31", "the year must lie from 1970 to 9999"},
             {"2026-03-14T24:00", "the hour must lie from 00 to 23"},
             {"2026-03-14T12:60", "the minute must lie from 00 to 59"},
             {"2026-03-14T12:00:60", "the second must lie from 00 to 59"},
             {"2026-03-14T12", "expected a time of day as HH:MM or HH:MM:SS"},
             {"2026-03-14T12:00:00.", "expected digits after the decimal sign"},
             {"2026-03-14T12:00Zjunk", "unexpected text after the offset"},
             {"2026-03-14T12:00 UTC", "unexpected text after the time of day"},
             {"24:00", "expected a date as YYYY-MM-DD"},
             {"yesterday", "or a span back from now as 90s, 30m, 24h or 7d"},
             {"-5m", "or a span back from now"},
             {"5w", "or a span back from now"},
             {"1234567d", "or a span back from now"},
             {"", "expected a date"},
             {"26-12-18", "expected a date"},
         }) {
        std::string why;
        EXPECT_FALSE(parseTimeArgument(c.text, kNowMs, &why)) << c.text;
        // An accepted text that leaves the reason empty fails here as well, because no fragment is
        // found in an empty string.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << " -> " << why;
    }
}

TEST(TimeArguments, InSecondsAFractionRoundsTowardThePast) {
    struct Case {
        const char* text;
        std::int64_t utcSeconds;
    };
    // Instants before 1970 tell rounding down from cutting off: 00:59:59.500+01:00 is -500 ms,
    // which integer division would turn into 0 instead of -1.
    for (const Case& c : std::initializer_list<Case>{
             {"2026-12-18T17:14:03.999Z", 1797614043},
             {"2026-12-18T17:14:03Z", 1797614043},
             {"1970-01-01T00:59:59.500+01:00", -1},  // half a second before the epoch
             {"1970-01-01T00:00:00.500+01:00", -3600},
             {"1970-01-01T00:00:00+01:00", -3600},
             {"90s", (kNowMs + 250) / 1000 - 90},
         }) {
        std::string why;
        // The extra 250 ms give the present a fraction too, so the 90s case must drop it.
        const auto seconds = parseTimeArgumentSeconds(c.text, kNowMs + 250, &why);
        ASSERT_TRUE(seconds) << c.text << ": " << why;
        EXPECT_EQ(*seconds, c.utcSeconds) << c.text;
    }
    std::string why;
    EXPECT_FALSE(parseTimeArgumentSeconds("2026-02-30", kNowMs, &why));
    // Compared whole: the refusal comes through the seconds variant with nothing added.
    EXPECT_EQ(why, "the day does not exist in that month");
}

TEST(TimeArguments, FormattedTimeReadsBackToTheSameFields) {
    for (const char* text : {"2026-12-18", "2026-12-18T17:14", "2026-12-18T17:14:03.5-05:30", "2026-12-18T00:00:00Z",
                             "2026-12-18 23:59:59.999+1400"}) {
        const auto t = parseTypedTime(text, nullptr);
        ASSERT_TRUE(t) << text;
        const std::string again = formatTypedTime(*t);
        const auto reread = parseTypedTime(again, nullptr);
        ASSERT_TRUE(reread) << text << " -> " << again;
        // Equal instants alone would not show a changed offset, as 17:14:03.5-05:30 and
        // 22:44:03.5Z are the same moment.
        EXPECT_EQ(formatTypedTime(*reread), again);
        // Catches what the text comparison cannot: a formatter that dropped the .5 would still
        // repeat its own output, but the instant would be 500 ms off.
        EXPECT_EQ(toUtcMilliseconds(*reread), toUtcMilliseconds(*t)) << again;
    }
}

TEST(TimeArguments, TheMessageNamesTheOptionAndTheText) {
    EXPECT_EQ(timeArgumentError("--since", "2026-02-30", "the day does not exist in that month"),
              "--since '2026-02-30': the day does not exist in that month");
}

}  // namespace
}  // namespace txw::timeargs
