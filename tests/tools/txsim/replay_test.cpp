// The replay's command line, the export CSV it reads and the rounding of a second's mean.
#include "tools/txsim/replay.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace txsim {
namespace {

// Passes literal argument lists, CSV texts and sums to takeReplayArgs, parseExportCsv and wireMean
// and compares the results with values worked out by hand. Argument lists must give a replay with
// the leftover arguments, pass through untouched, or be refused with a telling message. CSV text
// must give rows sorted by time and cut to a range, or an error naming the column or line. Times
// become Unix seconds, and the tests that parse dates from arguments pin the time zone first.
class ReplayArgsTest : public testing::Test {
protected:
    void SetUp() override { setenv("TZ", "UTC", 1); }
};

TEST_F(ReplayArgsTest, TakesItsOwnAndLeavesTheLink) {
    const ReplayArgs r = takeReplayArgs({"serial", "--link", "/tmp/tx", "--replay", "h.db", "--from",
                                         "2026-12-18T03:00Z", "--to=2026-12-18T03:10Z", "--speed", "20"});
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.replay);
    EXPECT_EQ(r.replay->source, "h.db");
    // 2026-12-18 is 20805 days after 1970-01-01, so 03:00 UTC is 20805 * 86400 + 3 * 3600 =
    // 1797562800; --to lies 600 s later.
    EXPECT_EQ(r.replay->from, 1797562800);
    EXPECT_EQ(r.replay->to, 1797563400);
    EXPECT_EQ(r.replay->speed, 20.0);
    EXPECT_EQ(r.rest, (std::vector<std::string_view>{"serial", "--link", "/tmp/tx"}));
}

TEST_F(ReplayArgsTest, WithoutReplayNothingIsTaken) {
    const ReplayArgs r = takeReplayArgs({"tcp", "--rate", "5"});
    EXPECT_TRUE(r.error.empty());
    EXPECT_FALSE(r.replay);
    EXPECT_EQ(r.rest.size(), 3u);
    // Without a recording, --speed is the simulated transmitter's pace: left for its options.
    for (const auto& args : {std::vector<std::string_view>{"serial", "--scenario", "fan-failure", "--speed", "600"},
                             std::vector<std::string_view>{"serial", "--speed=600"}}) {
        const ReplayArgs s = takeReplayArgs(args);
        EXPECT_TRUE(s.error.empty()) << s.error;
        EXPECT_FALSE(s.replay);
        EXPECT_EQ(s.rest, args);
    }
}

struct BadArgs {
    // Ends the test's name, so it must be unique and hold nothing but letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string_view> args;
    const char* error;
};
void PrintTo(const BadArgs& c, std::ostream* os) { *os << c.name; }

class ReplayBadArgs : public testing::TestWithParam<BadArgs> {};

TEST_P(ReplayBadArgs, Refused) {
    // ReplayBadArgs has no SetUp of its own, and the dates in its cases carry no offset.
    setenv("TZ", "UTC", 1);
    const ReplayArgs r = takeReplayArgs(GetParam().args);
    EXPECT_FALSE(r.replay);
    EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
}

// Several cases sit just past a limit: equal times, 81 against a top speed of 80, a 30th of
// February. The last two start with a mode, as a whole command line does.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayBadArgs,
    testing::Values(
        BadArgs{"from_after_to",
                {"--replay", "h.db", "--from", "2026-12-18T04:00", "--to", "2026-12-18T03:00"},
                "--from must lie before --to"},
        BadArgs{"same_time", {"--replay", "h.db", "--from", "2026-12-18", "--to", "2026-12-18"}, "--from must lie"},
        BadArgs{"no_to", {"--replay", "h.db", "--from", "2026-12-18"}, "--replay needs --to"},
        BadArgs{"bad_time", {"--replay", "h.db", "--from", "2026-02-30", "--to", "2026-12-18"}, "--from '2026-02-30'"},
        BadArgs{"speed_over_the_line",
                {"--replay", "h.db", "--from", "2026-12-18", "--to", "2026-12-19", "--speed", "81"},
                "--speed must be from 0.01 to 80"},
        BadArgs{"speed_not_a_number",
                {"--replay", "h.db", "--from", "2026-12-18", "--to", "2026-12-19", "--speed", "fast"},
                "bad number for --speed"},
        BadArgs{"rate_with_replay",
                {"--replay", "h.db", "--from", "2026-12-18", "--to", "2026-12-19", "--rate", "5"},
                "--rate does not go with --replay"},
        BadArgs{"scenario_with_replay",
                {"--replay", "h.db", "--from", "2026-12-18", "--to", "2026-12-19", "--scenario", "overheat"},
                "--scenario does not go with --replay"},
        BadArgs{"from_without_replay", {"serial", "--from", "2026-12-18"}, "go with --replay"},
        BadArgs{"replay_without_value", {"serial", "--replay"}, "--replay needs a value"}),
    [](const testing::TestParamInfo<BadArgs>& info) { return std::string(info.param.name); });

// Time, then min, mean and max of nine quantities, then the frame count: 1 + 9 * 3 + 1 = 29
// columns. A data row needs as many cells.
const char* const kHeader =
    "time,frequency_mhz_min,frequency_mhz_mean,frequency_mhz_max,forward_w_min,forward_w_mean,forward_w_max,"
    "reflected_w_min,reflected_w_mean,reflected_w_max,temperature_c_min,temperature_c_mean,temperature_c_max,"
    "supply_v_min,supply_v_mean,supply_v_max,current_a_min,current_a_mean,current_a_max,modulation_min,"
    "modulation_mean,modulation_max,audio_left_min,audio_left_mean,audio_left_max,audio_right_min,"
    "audio_right_mean,audio_right_max,frames\n";

TEST(ReplayCsv, MeansInWireUnitsWithinTheRange) {
    const std::string text = std::string(kHeader) +
                             "2026-12-18T04:00:01+01:00,98.70,98.70,98.70,499.0,500.5,502.0,1.0,1.2,1.4,25.0,25.3,"
                             "25.6,48.0,48.0,48.0,12.0,12.1,12.2,70,75,80,40,40,41,41,41,42,4\r\n"
                             "2026-12-18T04:00:00+01:00,98.70,98.70,98.70,499.0,500.0,502.0,1.0,1.2,1.4,25.0,25.3,"
                             "25.6,48.0,48.0,48.0,12.0,12.1,12.2,70,75,80,40,40,41,41,41,42,4\n"
                             "2026-12-18T05:00:00+01:00,98.70,98.70,98.70,499.0,500.0,502.0,1.0,1.2,1.4,25.0,25.3,"
                             "25.6,48.0,48.0,48.0,12.0,12.1,12.2,70,75,80,40,40,41,41,41,42,4\n";
    // The range is 03:00:00 to 03:01:00 UTC. With the +01:00 offset, 04:00:01 becomes 1797562801
    // and is kept, while 05:00:00 becomes 1797566400. The text also mixes CRLF with LF and puts
    // the later second first.
    const RecordedRows r = parseExportCsv(text, 1797562800, 1797562860);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_EQ(r.rows.size(), 2u);        // the 05:00 row is out of the range
    EXPECT_EQ(r.rows[0].t, 1797562800);  // ordered by time
    EXPECT_EQ(r.rows[1].t, 1797562801);
    const Readings& x = r.rows[1].readings;
    // Frequency comes in hundredths (98.70 gives 9870), power, temperature, voltage and current in
    // tenths (500.5 gives 5005), modulation and audio unscaled.
    EXPECT_EQ(x.freq, 9870);
    EXPECT_EQ(x.forward, 5005);
    EXPECT_EQ(x.reflect, 12);
    EXPECT_EQ(x.temp, 253);
    EXPECT_EQ(x.volt, 480);
    EXPECT_EQ(x.current, 121);
    EXPECT_EQ(x.mod, 75);
    EXPECT_EQ(x.left, 40);
    EXPECT_EQ(x.right, 41);
    EXPECT_TRUE(x.onAir && x.locked);  // the CSV has no such columns
}

TEST(ReplayCsv, MissingColumnsAndBadCellsAreNamed) {
    EXPECT_NE(
        parseExportCsv("time,forward_w_mean\n", 0, 1).error.find("no column frequency_mhz_mean, reflected_w_mean"),
        std::string::npos);
    // Cutting five characters removes "time," and leaves the other 28 columns in place.
    const RecordedRows noTime = parseExportCsv(std::string(kHeader).substr(5), 0, 1);
    EXPECT_NE(noTime.error.find("no column time"), std::string::npos) << noTime.error;
    // The upper bound of INT64_MAX keeps the row inside the range, so the error can come from
    // nothing but the cell.
    const RecordedRows badCell =
        parseExportCsv(std::string(kHeader) +
                           "2026-12-18T04:00:00+01:00,98.70,98.70,98.70,499.0,lots,502.0,1.0,1.2,"
                           "1.4,25.0,25.3,25.6,48.0,48.0,48.0,12.0,12.1,12.2,70,75,80,40,40,41,"
                           "41,41,42,4\n",
                       0, INT64_MAX);
    EXPECT_NE(badCell.error.find("line 2: forward_w_mean 'lots'"), std::string::npos) << badCell.error;
    EXPECT_TRUE(badCell.rows.empty());
    // The row's time is far outside 0 to 1, yet its missing cells are still reported.
    const RecordedRows shortLine = parseExportCsv(std::string(kHeader) + "2026-12-18T04:00:00+01:00,98.70\n", 0, 1);
    EXPECT_NE(shortLine.error.find("line 2: 2 cells"), std::string::npos) << shortLine.error;
}

TEST(ReplayMean, HalfToEvenAsTheExportRounds) {
    struct Case {
        std::int64_t sum, count;
        std::uint16_t mean;
    };
    // 10/4 = 2.5 goes down to 2 and 14/4 = 3.5 up to 4, both to the even neighbour; 7/3 is no tie
    // and gives 2. Results are clamped to 0 and 65535, the ends of uint16_t, and a count of zero
    // gives 0.
    for (const Case& c : {Case{10, 4, 2}, Case{14, 4, 4}, Case{15, 2, 8}, Case{13, 2, 6}, Case{7, 3, 2}, Case{-5, 1, 0},
                          Case{1'000'000, 1, 65535}, Case{9, 0, 0}})
        EXPECT_EQ(wireMean(c.sum, c.count), c.mean) << c.sum << "/" << c.count;
}

}  // namespace
}  // namespace txsim
