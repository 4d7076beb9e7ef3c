// Telling the station's serial commands apart by their bytes and their timing.
#include "tools/txsim/serial_splitter.h"

#include "bytes.h"

#include <gtest/gtest.h>

namespace txsim {
namespace {

const std::string kFrame = "S1" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50, 13});
const Setpoints kSetpoints{true, 9870, 1000, 100, 50};

// The splitter with a hand-driven clock, settled at each deadline as the simulator's timer does.
class TxsimSerialSplitter : public testing::Test {
protected:
    std::vector<Command> feedAt(std::int64_t ms, std::string_view data) { return splitter.feed(data, ms); }
    // Runs the clock to `ms`, settling at every deadline on the way.
    std::vector<Command> runTo(std::int64_t ms) {
        std::vector<Command> out;
        while (const auto due = splitter.deadline()) {
            if (*due > ms) break;
            for (auto& c : splitter.settle(*due)) out.push_back(std::move(c));
        }
        return out;
    }

    SerialSplitter splitter;
};

TEST_F(TxsimSerialSplitter, PacedSetpointFrameIsTakenAtItsNinthByte) {
    // The station pauses 120 ms after each byte.
    for (std::size_t i = 0; i + 1 < kFrame.size(); ++i) {
        EXPECT_TRUE(feedAt(static_cast<std::int64_t>(i) * 120, kFrame.substr(i, 1)).empty());
        EXPECT_TRUE(runTo(static_cast<std::int64_t>(i) * 120 + 119).empty()) << "byte " << i;
    }
    EXPECT_EQ(feedAt(8 * 120, kFrame.substr(8)), std::vector<Command>{kSetpoints});
    EXPECT_FALSE(splitter.deadline());
}

TEST_F(TxsimSerialSplitter, WholeSetpointFrameIsTakenAtOnce) {
    EXPECT_EQ(feedAt(0, kFrame + kFrame), (std::vector<Command>{kSetpoints, kSetpoints}));
    EXPECT_FALSE(splitter.deadline());
}

TEST_F(TxsimSerialSplitter, AddressFrameIsTakenAfterTheQuietGap) {
    EXPECT_TRUE(feedAt(1000, bytes({0x01, 0x02})).empty());
    EXPECT_EQ(splitter.deadline(), 1000 + SerialSplitter::kGroupGapMs);
    EXPECT_TRUE(splitter.settle(1000 + SerialSplitter::kGroupGapMs - 1).empty());
    EXPECT_EQ(splitter.settle(1000 + SerialSplitter::kGroupGapMs), std::vector<Command>{AddressFrame{258}});
}

TEST_F(TxsimSerialSplitter, AddressSplitOverTwoReadsWithinTheGapIsOneAddress) {
    feedAt(0, bytes({0xFF}));
    feedAt(30, bytes({0xFE}));
    EXPECT_EQ(runTo(1000), std::vector<Command>{AddressFrame{65534}});
}

TEST_F(TxsimSerialSplitter, AddressThatLooksLikeTheStartOfASetpointFrameWaitsForTheStall) {
    feedAt(0, "S1");
    EXPECT_TRUE(runTo(SerialSplitter::kFrameGapMs - 1).empty());
    EXPECT_EQ(runTo(SerialSplitter::kFrameGapMs), std::vector<Command>{AddressFrame{0x5331}});
}

struct JunkCase {
    const char* name;
    std::vector<std::string> reads;  // 10 ms apart
    std::vector<Command> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const JunkCase& c, std::ostream* os) { *os << c.name; }

class TxsimSerialSplitterJunk : public testing::TestWithParam<JunkCase> {};

TEST_P(TxsimSerialSplitterJunk, ThrowsAwayWhatMakesNoCommand) {
    SerialSplitter splitter;
    std::vector<Command> out;
    std::int64_t now = 0;
    for (const auto& read : GetParam().reads) {
        for (auto& c : splitter.feed(read, now)) out.push_back(std::move(c));
        now += 10;
    }
    for (auto& c : splitter.settle(now + SerialSplitter::kFrameGapMs)) out.push_back(std::move(c));
    EXPECT_EQ(out, GetParam().expected);
    EXPECT_FALSE(splitter.deadline());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TxsimSerialSplitterJunk,
    testing::Values(JunkCase{"three_bytes", {bytes({1, 2, 3})}, {Junk{bytes({1, 2, 3})}}},
                    JunkCase{"one_byte", {bytes({7})}, {Junk{bytes({7})}}},
                    JunkCase{"stalled_setpoint_frame", {kFrame.substr(0, 5)}, {Junk{kFrame.substr(0, 5)}}},
                    JunkCase{"lone_s", {"S"}, {Junk{"S"}}},
                    JunkCase{"junk_before_frame", {bytes({1, 2, 3}) + kFrame}, {Junk{bytes({1, 2, 3})}, kSetpoints}},
                    // A ninth byte that is not CR: the "S" is junk and the search goes on, finding the real frame.
                    JunkCase{"broken_frame_then_good",
                             {"S1" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50}), "S" + kFrame},
                             {Junk{"S1" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50}) + "S"}, kSetpoints}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TxsimSerialSplitter, LateCallerDoesNotGlueAFinishedGroupToTheNextCommand) {
    // Nobody settled at 50 ms; the frame arriving at 200 ms must not swallow the lone byte.
    feedAt(0, bytes({0x07}));
    EXPECT_EQ(feedAt(200, kFrame), (std::vector<Command>{Junk{bytes({0x07})}, kSetpoints}));
    // And an address followed late by a frame stays an address.
    feedAt(1000, bytes({0x01, 0x02}));
    EXPECT_EQ(feedAt(1300, kFrame), (std::vector<Command>{AddressFrame{258}, kSetpoints}));
}

TEST_F(TxsimSerialSplitter, GroupEndsWhereASetpointFrameBegins) {
    // An address whose low byte is "S", then a frame without the quiet gap in between.
    EXPECT_EQ(feedAt(0, bytes({0x01, 'S'}) + kFrame), (std::vector<Command>{AddressFrame{0x0153}, kSetpoints}));
}

}  // namespace
}  // namespace txsim
