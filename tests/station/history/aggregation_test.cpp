// The history's pure rules: frames into seconds, seconds into minutes and buckets, the export's
// numbers and the steps a user types.
#include "station/history/aggregation.h"
#include "station/history/export_format.h"
#include "station/history/history.h"
#include "station/history/history_store.h"
#include "station/history/time_args.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace txw::history {
namespace {

// Builds one valid set of readings from scaled integers. As the export rows below show, frequency
// counts hundredths of a MHz and forward power, reflected power, temperature, voltage and current
// count tenths, so the defaults mean 25.0 C, 48.0 V and 12.0 A. Modulation and audio are whole
// numbers.
TxReadings readings(int freq, int forward, int reflect, int temp = 250, int volt = 480, int current = 120, int mod = 75,
                    int left = 40, int right = 41) {
    TxReadings r;
    r.valid = true;
    r.freq = freq;
    r.forward = forward;
    r.reflect = reflect;
    r.temp = temp;
    r.volt = volt;
    r.current = current;
    r.mod = mod;
    r.audioLeft = left;
    r.audioRight = right;
    return r;
}

// One input frame: its arrival time in milliseconds and the two things the cases vary. The test
// fills in all other readings with constants.
struct Frame {
    std::int64_t ms;
    int forward;
    bool onAir;
};

// The record expected for one second. `start` is in whole seconds, unlike the milliseconds of
// Frame; min, max and sum are those of the forward power, and `onAir` counts frames.
struct SecondExpect {
    std::int64_t start;
    int frames, min, max;
    std::int64_t sum;
    int onAir;
};

// `seconds` lists the records in the order they close, which differs from time order when the
// clock goes back.
struct AggregationCase {
    const char* name;
    std::vector<Frame> frames;
    std::vector<SecondExpect> seconds;
};

// A frame belongs to the second its time rounds down to: 1000, 1300 and 1999 ms all fall in second
// 1, giving the sum 50 + 70 + 60 = 180. When the clock jumps from 5200 back to 3000, second 5
// closes with two frames, and the frame at 5900 opens a second record with the same start. The
// aggregator does not join the two; merging them is left to the store.
TEST(SecondAggregator, FramesFoldIntoTheirSeconds) {
    const std::vector<AggregationCase> cases = {
        {"three frames in one second",
         {{1000, 50, true}, {1300, 70, true}, {1999, 60, false}},
         {{1, 3, 50, 70, 180, 2}}},
        {"a frame on the boundary starts the next second",
         {{1999, 10, true}, {2000, 20, true}, {2001, 30, true}},
         {{1, 1, 10, 10, 10, 1}, {2, 2, 20, 30, 50, 2}}},
        {"a silent second is a gap, not a zero",
         {{1000, 10, true}, {4500, 30, true}},
         {{1, 1, 10, 10, 10, 1}, {4, 1, 30, 30, 30, 1}}},
        {"negative readings keep their sign", {{7000, -5, false}, {7100, -12, false}}, {{7, 2, -12, -5, -17, 0}}},
        {"the clock going back closes the second; the earlier second comes again",
         {{5000, 10, true}, {5200, 11, true}, {3000, 20, true}, {5900, 12, true}},
         {{5, 2, 10, 11, 21, 2}, {3, 1, 20, 20, 20, 1}, {5, 1, 12, 12, 12, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecondAggregator agg;
        for (const Frame& f : c.frames) agg.addFrame(f.ms, readings(9870, f.forward, 3), f.onAir, true, FromSerial);
        // The last second stays open until a later frame or a close ends it, so without this call
        // it would be missing from the pending records.
        agg.closeAll();
        const auto got = agg.takePending();
        // A wrong count must end the test here, because the loop indexes the expected seconds by
        // the position of the actual ones.
        ASSERT_EQ(got.size(), c.seconds.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const SecondExpect& e = c.seconds[i];
            EXPECT_EQ(got[i].start, e.start);
            EXPECT_EQ(got[i].frames, e.frames);
            EXPECT_EQ(got[i].stats[Forward].min, e.min);
            EXPECT_EQ(got[i].stats[Forward].max, e.max);
            EXPECT_EQ(got[i].stats[Forward].sum, e.sum);
            EXPECT_EQ(got[i].onAirFrames, e.onAir);
            // Each frame is fed in with the lock flag set, so the locked count has to equal the
            // frame count whatever the on-air flags were.
            EXPECT_EQ(got[i].lockedFrames, e.frames);
            EXPECT_EQ(got[i].seconds, 1);
            EXPECT_EQ(got[i].stats[Frequency].sum, 9870LL * e.frames);
        }
    }
}

TEST(SecondAggregator, TheOpenSecondClosesOnlyWhenItsSecondIsOver) {
    SecondAggregator agg;
    agg.addFrame(10'100, readings(9870, 1, 0), true, true, FromSerial);
    // At 10'999 ms a frame for second 10 could still arrive, so the second must stay open. 11'000
    // is the first time at which it is over.
    agg.closeBefore(10'999);
    EXPECT_EQ(agg.pendingCount(), 0u);
    EXPECT_TRUE(agg.hasOpen());
    agg.closeBefore(11'000);
    EXPECT_EQ(agg.pendingCount(), 1u);
    EXPECT_FALSE(agg.hasOpen());
}

// Within each frame the nine readings all differ, so a value filed under the wrong index fails the
// comparison. The minima come from both frames: the second has the lower forward power, the first
// the lower frequency.
TEST(SecondAggregator, EveryReadingHasItsColumn) {
    SecondAggregator agg;
    agg.addFrame(0, readings(8750, 50000, 12, -35, 481, 99, 100, 7, 8), true, false, FromTcp);
    agg.addFrame(500, readings(8752, 49990, 14, -33, 479, 101, 90, 9, 6), false, false, FromSerial);
    agg.closeAll();
    const Record r = agg.takePending().at(0);
    // Both arrays follow the index order of the readings, the same order that `readingName` and
    // `stats` use. A reading inserted or moved there needs its place here too.
    const int mins[kReadingCount] = {8750, 49990, 12, -35, 479, 99, 90, 7, 6};
    const int maxs[kReadingCount] = {8752, 50000, 14, -33, 481, 101, 100, 9, 8};
    for (int i = 0; i < kReadingCount; ++i) {
        SCOPED_TRACE(readingName(i));
        EXPECT_EQ(r.stats[i].min, mins[i]);
        EXPECT_EQ(r.stats[i].max, maxs[i]);
        // With exactly two frames, one holds the minimum and the other the maximum, so their sum
        // is the total: 49990 + 50000 for the forward power.
        EXPECT_EQ(r.stats[i].sum, mins[i] + maxs[i]);
    }
    // The sources are bit flags, gathered over the frames of the second, so a record can name both
    // inputs at once.
    EXPECT_EQ(r.sources, FromSerial | FromTcp);
    // The shares are per frame: one of two frames was on air, and neither was locked.
    EXPECT_DOUBLE_EQ(r.onAirShare(), 0.5);
    EXPECT_DOUBLE_EQ(r.lockedShare(), 0.0);
}

TEST(GroupRecords, MinutesOfSecondsAcrossAGap) {
    SecondAggregator agg;
    // 59 and 60 lie in different minutes; minute 2 has no frames at all.
    for (std::int64_t ms : {59'000, 59'500, 60'000, 119'999, 185'000})
        agg.addFrame(ms, readings(9870, static_cast<int>(ms / 1000), 0), true, true, FromSerial);
    agg.closeAll();
    // The five frames make four second records, 59, 60, 119 and 185, and these make three minutes.
    // The start of each is rounded down to a multiple of 60, so 185 goes to 180, and no empty
    // record stands for 120.
    const auto minutes = groupRecords(agg.takePending(), 60);
    ASSERT_EQ(minutes.size(), 3u);
    EXPECT_EQ(minutes[0].start, 0);
    EXPECT_EQ(minutes[0].frames, 2);
    // `seconds` counts the seconds that had frames, not the width of the group: both frames of the
    // first minute lie in second 59, while those of the next lie in 60 and 119.
    EXPECT_EQ(minutes[0].seconds, 1);
    EXPECT_EQ(minutes[1].start, 60);
    EXPECT_EQ(minutes[1].frames, 2);
    EXPECT_EQ(minutes[1].seconds, 2);
    EXPECT_EQ(minutes[1].stats[Forward].min, 60);
    EXPECT_EQ(minutes[1].stats[Forward].max, 119);
    EXPECT_EQ(minutes[2].start, 180);
}

TEST(ExportFormat, ScaledValuesAndRoundedMeans) {
    struct Case {
        std::int64_t value;
        int decimals;
        const char* text;
    };
    // The decimal point is placed in an integer. The hard cases are values smaller than one unit:
    // -5 must keep its sign although its whole part is zero, and 7 with two decimals needs a
    // padding zero.
    for (const Case& c : std::vector<Case>{{8750, 2, "87.50"},
                                           {50000, 1, "5000.0"},
                                           {5, 1, "0.5"},
                                           {-5, 1, "-0.5"},
                                           {-123, 1, "-12.3"},
                                           {7, 2, "0.07"},
                                           {0, 1, "0.0"},
                                           {75, 0, "75"},
                                           {-1, 0, "-1"}}) {
        EXPECT_EQ(formatScaled(c.value, c.decimals), c.text) << c.value;
    }
    struct Mean {
        std::int64_t sum, count, mean;
    };
    // Halves go to the even neighbour, on both sides of zero: 10/4 = 2.5 gives 2, 14/4 = 3.5 gives
    // 4, -10/4 = -2.5 gives -2 and -7/2 = -3.5 gives -4. Other means go to the nearest number, so
    // 7/4 = 1.75 gives 2.
    for (const Mean& m : std::vector<Mean>{{10, 4, 2},
                                           {14, 4, 4},
                                           {6, 4, 2},
                                           {7, 4, 2},
                                           {9, 4, 2},
                                           {-6, 4, -2},
                                           {-10, 4, -2},
                                           {-7, 2, -4},
                                           {5, 1, 5}}) {
        EXPECT_EQ(roundedMean(m.sum, m.count), m.mean) << m.sum << "/" << m.count;
    }
}

TEST(ExportFormat, HeaderAndRow) {
    EXPECT_EQ(csvHeader(),
              "time,frequency_mhz_min,frequency_mhz_mean,frequency_mhz_max,forward_w_min,forward_w_mean,"
              "forward_w_max,reflected_w_min,reflected_w_mean,reflected_w_max,temperature_c_min,"
              "temperature_c_mean,temperature_c_max,supply_v_min,supply_v_mean,supply_v_max,current_a_min,"
              "current_a_mean,current_a_max,modulation_min,modulation_mean,modulation_max,audio_left_min,"
              "audio_left_mean,audio_left_max,audio_right_min,audio_right_mean,audio_right_max,frames");
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    SecondAggregator agg;
    // Both frames fall in one second, and every mean but the left audio's lies on a half, so the
    // row also checks the rounding. Forward power is 99991/2 = 49995.5, which goes to the even
    // 49996 and prints as 4999.6; temperature is -34.5, which goes to -34 and prints as -3.4. The
    // time is 17:00 UTC, hence 18:00+01:00 in the zone set above.
    agg.addFrame(1'766'077'200'000, readings(8750, 50000, 12, -35, 481, 99, 100, 7, 8), true, true, FromSerial);
    agg.addFrame(1'766'077'200'500, readings(8751, 49991, 15, -34, 480, 100, 91, 9, 7), true, true, FromSerial);
    agg.closeAll();
    const Record r = agg.takePending().at(0);
    EXPECT_EQ(csvRow(r),
              "2025-12-18T18:00:00+01:00,87.50,87.50,87.51,4999.1,4999.6,5000.0,1.2,1.4,1.5,"
              "-3.5,-3.4,-3.4,48.0,48.0,48.1,9.9,10.0,10.0,91,96,100,7,8,9,7,8,8,2");
    const std::string json = jsonObject(r);
    // Finding the text at position 0 means the object starts with it. The keys are the CSV column
    // names, and the numbers stand unquoted with their trailing zeros.
    EXPECT_EQ(
        json.rfind("{\"time\":\"2025-12-18T18:00:00+01:00\",\"frequency_mhz_min\":87.50,\"frequency_mhz_mean\":87.50,",
                   0),
        0u)
        << json;
    const std::string tail = "\"audio_right_mean\":8,\"audio_right_max\":8,\"frames\":2}";
    EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
    ::unsetenv("TZ");
    ::tzset();
}

TEST(TimeArgs, Steps) {
    EXPECT_EQ(parseStep("1s"), 1);
    EXPECT_EQ(parseStep("1m"), 60);
    EXPECT_EQ(parseStep("1h"), 3600);
    // The text must match exactly: case, a trailing blank and equal lengths written another way
    // all count, so "60s" is refused although "1m" is accepted.
    for (const char* bad : {"", "1", "2s", "1M", "60s", "1d", "1h "}) EXPECT_FALSE(parseStep(bad)) << bad;
}

TEST(BucketWidth, NoMoreBucketsThanAsked) {
    struct Case {
        std::int64_t span;
        int buckets;
        std::int64_t width;
    };
    // Widths come in round steps, so the result is often wider than the plain quotient: seven days
    // in 2000 buckets would need 302.4 s each and get 600.
    for (const Case& c : std::vector<Case>{{900, 2000, 1},
                                           {900, 800, 2},
                                           {3600, 2000, 2},
                                           {86400, 2000, 60},
                                           {7 * 86400, 2000, 600},
                                           {30 * 86400, 2000, 1800},
                                           {365 * 86400, 2000, 21600},
                                           {10, 1, 172800}}) {
        const std::int64_t w = bucketWidth(1000 * 86400, 1000 * 86400 + c.span, c.buckets);
        EXPECT_EQ(w, c.width) << c.span << " in " << c.buckets;
        // A range that starts inside a bucket touches one more than its length suggests, hence the
        // + 1: 900 s at width 2 is 450 + 1 buckets. That makes two the least a range can count, so
        // a request for one bucket is held to two.
        EXPECT_LE((c.span + w - 1) / w + 1, std::max<std::int64_t>(c.buckets, 2));
    }
}

TEST(HistoryConfig, RetentionDays) {
    struct Case {
        const char* text;
        int days;
    };
    // Blanks around the number are ignored. Anything else that is not a whole number from 1 to the
    // maximum gives the default and is not clamped: 3651 becomes 14, not 3650.
    for (const Case& c : std::vector<Case>{{"", 14},
                                           {"30", 30},
                                           {" 7 ", 7},
                                           {"0", 14},
                                           {"-3", 14},
                                           {"x", 14},
                                           {"3650", 3650},
                                           {"3651", 14},
                                           {"1.5", 14}}) {
        EXPECT_EQ(retentionDays(QString::fromLatin1(c.text), 14, 3650), c.days) << c.text;
    }
}

}  // namespace
}  // namespace txw::history
