// What the status display shows for given readings: texts, bars, alarm colours, raising.
#include "station/core/display_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace txw {
namespace {

struct BarCase {
    int level;
    const char* text;
    friend void PrintTo(const BarCase& c, std::ostream* os) { *os << "level " << c.level; }
};

class AudioBar : public ::testing::TestWithParam<BarCase> {};

// The bar has a fixed width: ten places, a colon at index 10, then two more places.
TEST_P(AudioBar, ExactThirteenCharacterText) {
    // The table stays within -32768 to 32767, so the cast does not change a level.
    const std::string bar = fncAudioBar(static_cast<std::int16_t>(GetParam().level));
    EXPECT_EQ(bar, GetParam().text) << GetParam().level;
    EXPECT_EQ(bar.size(), 13u);
    EXPECT_EQ(bar[10], ':');
}

// The levels sit on both sides of each step. Nothing shows up to 10, 11 gives two strokes and 20
// three; after that one is added per ten, so 89 has nine and 90 ten. The two places after the
// colon fill at 100 and 110. The extremes of the type must neither overflow the text nor shorten
// it.
INSTANTIATE_TEST_SUITE_P(Table, AudioBar,
                         ::testing::Values(BarCase{-32768, "          :  "}, BarCase{0, "          :  "},
                                           BarCase{10, "          :  "}, BarCase{11, "||        :  "},
                                           BarCase{19, "||        :  "}, BarCase{20, "|||       :  "},
                                           BarCase{89, "||||||||| :  "}, BarCase{90, "||||||||||:  "},
                                           BarCase{99, "||||||||||:  "}, BarCase{100, "||||||||||:| "},
                                           BarCase{109, "||||||||||:| "}, BarCase{110, "||||||||||:||"},
                                           BarCase{32767, "||||||||||:||"}));

TxStatus goodReadings() {
    TxStatus status;
    status.idText = "00012";
    status.frequencyText = "98.50";
    status.temperatureText = "32.2";
    status.forwardText = "100.0";
    status.reflectedText = "1.0";
    status.voltageText = "49.0";
    status.currentText = "7.2";
    status.modulationText = "55";
    status.audioLeftText = "100";
    status.audioRightText = "99";
    status.onAir = true;
    status.frequencyLocked = true;
    return status;
}

TEST(StatusView, PutsEachReadingOnItsPanel) {
    const StatusView view = computeStatusView(goodReadings());
    EXPECT_EQ(view.idText, "00012");
    const char* expected[11] = {"",    "98.50",         "32.2",          "55",           "100.0", "1.0", "49.0",
                                "7.2", "||||||    :  ", "||||||||||:| ", "||||||||||:  "};
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(view.panelText[i], expected[i]) << "SegPanel" << i;
    EXPECT_TRUE(view.frequencyLocked);
    EXPECT_TRUE(view.onAir);
    EXPECT_EQ(view.temperatureColor, kDigitGreen);
    EXPECT_EQ(view.reflectColor, kDigitGreen);
    EXPECT_FALSE(view.raiseWindow);
}

TEST(StatusView, NoDataPatterns) {
    TxStatus status = goodReadings();
    subBlankStatus(status);
    EXPECT_EQ(status.idText, "-----");
    EXPECT_EQ(status.frequencyText, "---.--");
    EXPECT_EQ(status.temperatureText, "---.-");
    EXPECT_EQ(status.forwardText, "----.-");
    EXPECT_EQ(status.reflectedText, "----.-");
    EXPECT_EQ(status.voltageText, "--.-");
    EXPECT_EQ(status.currentText, "--.-");
    EXPECT_EQ(status.modulationText, "---");
    EXPECT_EQ(status.audioLeftText, "---");
    EXPECT_EQ(status.audioRightText, "---");

    const StatusView view = computeStatusView(status);
    EXPECT_FALSE(view.frequencyLocked);
    EXPECT_FALSE(view.onAir);
    EXPECT_EQ(view.temperatureColor, kDigitGreen);
    EXPECT_EQ(view.reflectColor, kDigitGreen);
    for (int i = 8; i <= 10; ++i) EXPECT_EQ(view.panelText[i], "          :  ") << i;
    EXPECT_TRUE(view.raiseWindow);
}

TEST(StatusView, BlankingInvalidatesTheWholeValuesAndTheIdentifier) {
    TxStatus status = goodReadings();
    status.raw.valid = true;
    status.raw.idValid = true;
    status.raw.freq = 9870;
    subBlankStatus(status);
    EXPECT_FALSE(status.raw.valid);
    EXPECT_FALSE(status.raw.idValid);
    EXPECT_EQ(status.raw.freq, 0);
}

// Readings for one row and what must follow from them. The raise flag is separate from the colours
// because off air or a lost lock raises the window with both colours green.
struct AlarmCase {
    const char* name;
    const char* temp;
    const char* forward;
    const char* reflect;
    bool onAir, locked;
    int temperatureColor, reflectColor;
    bool raise;
    friend void PrintTo(const AlarmCase& c, std::ostream* os) { *os << c.name; }
};

class Alarms : public ::testing::TestWithParam<AlarmCase> {};

TEST_P(Alarms, ColourAndRaise) {
    const AlarmCase& c = GetParam();
    TxStatus status = goodReadings();
    status.temperatureText = c.temp;
    status.forwardText = c.forward;
    status.reflectedText = c.reflect;
    status.onAir = c.onAir;
    status.frequencyLocked = c.locked;
    const StatusView view = computeStatusView(status);
    EXPECT_EQ(view.temperatureColor, c.temperatureColor);
    EXPECT_EQ(view.reflectColor, c.reflectColor);
    EXPECT_EQ(view.raiseWindow, c.raise);
}

constexpr int G = kDigitGreen;
constexpr int R = kDigitRed;

// Temperature turns red only above 45.0: 45.0 is green and 45.1 red. Reflected power is judged
// against forward power: 5.9 of 100 is green and 6.1 red, while 5.0 is red when forward is only
// 10. With no forward power, 0.1 reflected is already red, but zero for both is green. Text after
// the number is ignored, so "45.1 C" counts as 45.1.
INSTANTIATE_TEST_SUITE_P(
    Table, Alarms,
    ::testing::Values(AlarmCase{"AllWell", "32.2", "100.0", "1.0", true, true, G, G, false},
                      AlarmCase{"Temp45Green", "45.0", "100.0", "1.0", true, true, G, G, false},
                      AlarmCase{"Temp45_1Red", "45.1", "100.0", "1.0", true, true, R, G, true},
                      AlarmCase{"Reflect5_9Green", "32.2", "100.0", "5.9", true, true, G, G, false},
                      AlarmCase{"Reflect6_1Red", "32.2", "100.0", "6.1", true, true, G, R, true},
                      AlarmCase{"BothZeroGreen", "32.2", "0.0", "0.0", true, true, G, G, false},
                      AlarmCase{"ReflectWithoutForwardRed", "32.2", "0.0", "0.1", true, true, G, R, true},
                      AlarmCase{"BothAlarms", "60.0", "10.0", "5.0", true, true, R, R, true},
                      AlarmCase{"OffAirRaises", "32.2", "100.0", "1.0", false, true, G, G, true},
                      AlarmCase{"UnlockedRaises", "32.2", "100.0", "1.0", true, false, G, G, true},
                      AlarmCase{"TextAfterTheNumber", "45.1 C", "100.0", "1.0", true, true, R, G, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The second member is not the rounded reading but a level whose bar must look the same: "10" is
// paired with 0 because both bars are empty.
struct LevelCase {
    const char* text;
    int sameBarAsLevel;
    friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class AudioLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AudioLevels, RoundedHalfEvenBeforeTheBar) {
    TxStatus status = goodReadings();
    status.modulationText = status.audioLeftText = status.audioRightText = GetParam().text;
    const StatusView view = computeStatusView(status);
    const std::string expected = fncAudioBar(static_cast<std::int16_t>(GetParam().sameBarAsLevel));
    for (int i = 8; i <= 10; ++i) EXPECT_EQ(view.panelText[i], expected) << GetParam().text;
}

// A half goes to the even number: 10.5 becomes 10 and shows nothing, where rounding up to 11 would
// show two strokes; 11.5 becomes 12. Values beyond 16 bits must stop at the end of the range:
// 99999 wrapped around would be -31073 and give an empty bar instead of a full one. Dashes count
// as 0.
INSTANTIATE_TEST_SUITE_P(Table, AudioLevels,
                         ::testing::Values(LevelCase{"10", 0}, LevelCase{"11", 11}, LevelCase{"20", 20},
                                           LevelCase{"99", 99}, LevelCase{"100", 100}, LevelCase{"110", 110},
                                           LevelCase{"10.5", 0}, LevelCase{"11.5", 12}, LevelCase{"---", 0},
                                           LevelCase{"99999", 120}, LevelCase{"-99999", 0}));

}  // namespace
}  // namespace txw
