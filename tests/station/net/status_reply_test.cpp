// The decode of TCP status replies into TxStatus.
#include "station/net/status_reply.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace txw {
namespace {

// Comma-separated replies go through decodeStatusReply, and the TxStatus it fills is compared with
// expected texts and flags. The table cases begin from a status that already holds other texts, so
// old readings that survive an empty reply are noticed. Two further tests watch the frame and log
// flags and run through the whole range of raw frequencies. The members here follow the order of
// the fields in a reply.
struct Readings {
    const char* vID;
    bool vOnAir;
    const char* vFreq;
    bool vFreqLock;
    const char* vForward;
    const char* vReflect;
    const char* vTemp;
    const char* vVolt;
    const char* vCurrent;
    const char* vMod;
    const char* vAudioLeft;
    const char* vAudioRight;
};

struct ReplyCase {
    const char* name;
    std::string reply;
    Readings expected;
};

// An empty reply must give these texts, not empty ones; each zero keeps the width or decimals of
// its reading.
const Readings kZero{"00000", false, "0.00", false, "0.0", "0.0", "0.0", "0.0", "0.0", "0", "0", "0"};

// Raw numbers carry no decimal point: 0987 becomes 9.87 and 0500 becomes 50.0. Decoding stops at
// the first character that does not fit, so 1x5 counts as 1 and shows 0.1. Halves go to the even
// neighbour, which is why 2.5 gives 2 but 3.5 gives 4, and -00 loses its sign.
const ReplyCase kReplyCases[] = {
    {"Example",
     "00012,1,09870,1,0500,012,325,480,105,085,072,070",
     {"00012", true, "98.70", true, "50.0", "1.2", "32.5", "48.0", "10.5", "85", "72", "70"}},
    {"WithLineEnd",
     "00012,1,09870,1,0500,012,325,480,105,085,072,070\r\n",
     {"00012", true, "98.70", true, "50.0", "1.2", "32.5", "48.0", "10.5", "85", "72", "70"}},
    {"Empty", "", kZero},
    {"Short", "00012,1,0987", {"00012", true, "9.87", false, "0.0", "0.0", "0.0", "0.0", "0.0", "0", "0", "0"}},
    {"EndsInsideTheLastField",
     "00012,1,09870,1,0500,012,325,480,105,085,072,07",
     {"00012", true, "98.70", true, "50.0", "1.2", "32.5", "48.0", "10.5", "85", "72", "7"}},
    {"OtherFlagCharactersMeanOff",
     "00012,2,09870,L,0500,012,325,480,105,085,072,070",
     {"00012", false, "98.70", false, "50.0", "1.2", "32.5", "48.0", "10.5", "85", "72", "70"}},
    {"BlanksSignsAndText",
     "   12,1,  987,1, -05,-00,abc,4.4,1x5, 85,-72,+70",
     {"00012", true, "9.87", true, "-0.5", "0.0", "0.0", "0.4", "0.1", "85", "-72", "70"}},
    {"LargestValues",
     "99999,1,99999,1,9999,999,999,999,999,999,999,999",
     {"99999", true, "999.99", true, "999.9", "99.9", "99.9", "99.9", "99.9", "999", "999", "999"}},
    {"NegativeIdentifierAndFractionalWholeFields",
     "  -12,1,09870,1,0500,012,325,480,105,8.5,2.5,3.5",
     {"-00012", true, "98.70", true, "50.0", "1.2", "32.5", "48.0", "10.5", "8", "2", "4"}},
};

// Cases print as their names in test logs.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class StatusReplyDecode : public testing::TestWithParam<ReplyCase> {};

TEST_P(StatusReplyDecode, FillsEveryReading) {
    const ReplyCase& c = GetParam();
    // None of these texts equals its zero text, so the Empty case fails if the decoder leaves an
    // old text standing.
    TxStatus status{"99999", "1.11", "2.2", "3.3", "4.4", "5.5", "6.6", "7", "8", "9", true, true, false, false, {}};
    decodeStatusReply(c.reply, status);
    const Readings& e = c.expected;
    EXPECT_EQ(status.vID, e.vID);
    EXPECT_EQ(status.vOnAir, e.vOnAir);
    EXPECT_EQ(status.vFreq, e.vFreq);
    EXPECT_EQ(status.vFreqLock, e.vFreqLock);
    EXPECT_EQ(status.vForward, e.vForward);
    EXPECT_EQ(status.vReflect, e.vReflect);
    EXPECT_EQ(status.vTemp, e.vTemp);
    EXPECT_EQ(status.vVolt, e.vVolt);
    EXPECT_EQ(status.vCurrent, e.vCurrent);
    EXPECT_EQ(status.vMod, e.vMod);
    EXPECT_EQ(status.vAudioLeft, e.vAudioLeft);
    EXPECT_EQ(status.vAudioRight, e.vAudioRight);
    EXPECT_TRUE(status.vFrameSeen);
}

// The case name becomes part of the test name, so it must be unique and contain only characters
// that GoogleTest allows there, without blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(Cases, StatusReplyDecode, testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StatusReplyFlags, FrameSeenIsSetAndLogPendingLeftAlone) {
    // Both starting values are needed: with one alone, a decoder that always wrote that value
    // would still pass.
    for (const bool pending : {false, true}) {
        TxStatus status;
        status.vLogPending = pending;
        decodeStatusReply("00012,1,09870,1,0500,012,325,480,105,085,072,070", status);
        EXPECT_TRUE(status.vFrameSeen);
        EXPECT_EQ(status.vLogPending, pending);
    }
}

// Every whole raw value is written exactly, with the point placed: no 98.69999 and no 98.7.
TEST(StatusReplyExactness, EveryRawValueGivesItsExactDecimals) {
    TxStatus status;
    char reply[64];
    for (int raw = 0; raw <= 99999; ++raw) {
        // The forward field has four digits, so it takes the remainder: raw 12345 sends 2345 and
        // expects "123.45" and "234.5".
        const int tenths = raw % 10000;
        std::snprintf(reply, sizeof reply, "00001,1,%05d,1,%04d,000,000,000,000,000,000,000", raw, tenths);
        decodeStatusReply(reply, status);
        char freq[16];
        char forward[16];
        // The expected text comes from integer division and remainder, so no floating-point
        // rounding can creep into it: 9870 gives 98 and 70.
        std::snprintf(freq, sizeof freq, "%d.%02d", raw / 100, raw % 100);
        std::snprintf(forward, sizeof forward, "%d.%d", tenths / 10, tenths % 10);
        // ASSERT ends the test at the first wrong value instead of reporting up to 100000 of them.
        ASSERT_EQ(status.vFreq, freq) << raw;
        ASSERT_EQ(status.vForward, forward) << tenths;
    }
}

}  // namespace
}  // namespace txw
