// The decode of TCP status replies into TxStatus.
#include "station/net/status_reply.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace txw {
namespace {

struct Readings {
    const char* idText;
    bool onAir;
    const char* frequencyText;
    bool frequencyLocked;
    const char* forwardText;
    const char* reflectedText;
    const char* temperatureText;
    const char* voltageText;
    const char* currentText;
    const char* modulationText;
    const char* audioLeftText;
    const char* audioRightText;
};

struct ReplyCase {
    const char* name;
    std::string reply;
    Readings expected;
};

const Readings kZero{"00000", false, "0.00", false, "0.0", "0.0", "0.0", "0.0", "0.0", "0", "0", "0"};

// The frequency arrives in hundredths (09870 is 98.70), power, temperature, voltage and current in
// tenths (325 is 32.5), modulation and audio as whole numbers. A field cut short is read from what
// is left: 0987 is 9.87. Reading stops at the first character that does not fit, so 1x5 gives 1,
// shown as 0.1. Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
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
    // The start values differ from what the Empty case expects, so a reading that the decode
    // leaves alone shows up as a failure instead of passing by chance.
    TxStatus status{"99999", "1.11", "2.2", "3.3", "4.4", "5.5", "6.6", "7", "8", "9", true, true, false, false, {}};
    decodeStatusReply(c.reply, status);
    const Readings& e = c.expected;
    EXPECT_EQ(status.idText, e.idText);
    EXPECT_EQ(status.onAir, e.onAir);
    EXPECT_EQ(status.frequencyText, e.frequencyText);
    EXPECT_EQ(status.frequencyLocked, e.frequencyLocked);
    EXPECT_EQ(status.forwardText, e.forwardText);
    EXPECT_EQ(status.reflectedText, e.reflectedText);
    EXPECT_EQ(status.temperatureText, e.temperatureText);
    EXPECT_EQ(status.voltageText, e.voltageText);
    EXPECT_EQ(status.currentText, e.currentText);
    EXPECT_EQ(status.modulationText, e.modulationText);
    EXPECT_EQ(status.audioLeftText, e.audioLeftText);
    EXPECT_EQ(status.audioRightText, e.audioRightText);
    // Holds in every case, the empty reply included: the arrival of a reply, not its content,
    // makes the values valid.
    EXPECT_TRUE(status.raw.valid);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which is why the case names are written without blanks.
INSTANTIATE_TEST_SUITE_P(Cases, StatusReplyDecode, testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply always carries an identifier: after blanked readings, the values and the identifier
// count as valid again, even for a reply that ends early.
TEST(StatusReplyFlags, AReplyMakesTheValuesAndTheIdentifierValid) {
    for (const char* text : {"00012,1,09870,1,0500,012,325,480,105,085,072,070", ""}) {
        TxStatus status;
        decodeStatusReply(text, status);
        EXPECT_TRUE(status.raw.valid) << text;
        EXPECT_TRUE(status.raw.idValid) << text;
    }
}

// Every whole raw value is written exactly, with the point placed: no 98.69999 and no 98.7.
TEST(StatusReplyExactness, EveryRawValueGivesItsExactDecimals) {
    TxStatus status;
    // The longest reply is 48 characters, 49 with the final NUL.
    char reply[64];
    for (int raw = 0; raw <= 99999; ++raw) {
        // The forward field has four digits, so it takes the last four digits of `raw` and passes
        // through 0 to 9999 ten times.
        const int tenths = raw % 10000;
        std::snprintf(reply, sizeof reply, "00001,1,%05d,1,%04d,000,000,000,000,000,000,000", raw, tenths);
        decodeStatusReply(reply, status);
        char freq[16];
        char forward[16];
        // The expected text is built with integers alone, so no binary rounding can enter it: 9870
        // gives 98.70 and 5 gives 0.05.
        std::snprintf(freq, sizeof freq, "%d.%02d", raw / 100, raw % 100);
        std::snprintf(forward, sizeof forward, "%d.%d", tenths / 10, tenths % 10);
        // ASSERT ends the test at the first wrong value; EXPECT could print up to a hundred
        // thousand failures.
        ASSERT_EQ(status.frequencyText, freq) << raw;
        ASSERT_EQ(status.forwardText, forward) << tenths;
    }
}

}  // namespace
}  // namespace txw
