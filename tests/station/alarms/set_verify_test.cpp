// The SET watch: targets from the set-point texts, a verdict once.
#include "station/alarms/set_verify.h"

#include <gtest/gtest.h>

namespace txw {
namespace {

// Feeds series of readings to a SetVerifier and checks that it gives one verdict, with the right
// time and text, and then stops watching. The targets come from set-point texts through
// setTargetsOf(), in the same units as the readings: hundredths of a MHz and tenths of a watt, so
// 9870 is 98.70 MHz and 1000 is 100.0 W.
TxReadings reading(int freq, int forward, bool valid = true) {
    TxReadings r;
    r.valid = valid;
    r.freq = freq;
    r.forward = forward;
    return r;
}

TEST(SetTargets, FromTheSetpointTexts) {
    const SetTargets on = setTargetsOf("98.70", "100", 0);
    EXPECT_EQ(on.freq, 9870);
    EXPECT_EQ(on.forward, 1000);
    // Power switched off leaves no forward target, whatever the power text says.
    const SetTargets off = setTargetsOf("98.70", "100", 1);
    EXPECT_FALSE(off.forward.has_value());
    // A text that is no number gives no target, not a target of zero.
    const SetTargets junk = setTargetsOf("abc", "", 0);
    EXPECT_FALSE(junk.freq.has_value());
    EXPECT_FALSE(junk.forward.has_value());
}

struct VerifyCase {
    const char* name;
    std::vector<std::pair<int, TxReadings>> readings;  // second, reading
    bool reached;
    int afterS;
    const char* text;
};

class SetVerify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(SetVerify, Verdict) {
    SetVerifier v;
    v.start(setTargetsOf("98.70", "100", 0), 0);
    std::optional<SetVerdict> verdict;
    // The loop goes on after the verdict, so readings past it, such as the one at second 62, prove
    // that no second one follows.
    for (const auto& [s, r] : GetParam().readings) {
        auto got = v.update(r, s * 1000LL);
        if (got) {
            ASSERT_FALSE(verdict) << "a second verdict";
            verdict = got;
        }
    }
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->reached, GetParam().reached);
    EXPECT_EQ(verdict->afterMs / 1000, GetParam().afterS);
    EXPECT_EQ(verdict->text.toStdString(), GetParam().text);
    EXPECT_FALSE(v.watching());
}

// The edges of the tolerance: 9869 is one step off and passes, 9868 is two off and fails; 960 of
// 1000 is 4 % low and passes, 940 is 6 % low and fails. The failing verdict falls on the first
// reading at 60 s or later, hence 61 where none comes at 60.
INSTANTIATE_TEST_SUITE_P(
    Readings, SetVerify,
    ::testing::Values(VerifyCase{"reached_when_both_within",
                                 {{1, reading(9850, 500)}, {5, reading(9869, 960)}, {6, reading(9870, 1000)}},
                                 true,
                                 5,
                                 "set-point reached after 5 s"},
                      VerifyCase{"frequency_two_digits_off_is_not_reached",
                                 {{10, reading(9868, 1000)}, {61, reading(9868, 1000)}, {62, reading(9870, 1000)}},
                                 false,
                                 61,
                                 "not reached: frequency 98.68 MHz against 98.70 MHz"},
                      VerifyCase{"power_beyond_five_percent",
                                 {{10, reading(9870, 940)}, {60, reading(9870, 940)}},
                                 false,
                                 60,
                                 "not reached: forward 94.0 W against 100.0 W"},
                      VerifyCase{"blanked_readings_do_not_count",
                                 {{10, reading(9870, 1000, false)}, {60, reading(0, 0, false)}},
                                 false,
                                 60,
                                 "not reached: no readings"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace txw
