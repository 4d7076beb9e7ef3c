// Stored settings texts becoming the station's working values.
#include "station/core/station_settings.h"
#include "station/core/station_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace txw {
namespace {

// GoogleTest finds PrintTo through the type and uses it in failure messages. The quotes make an
// empty text or a leading blank visible.
struct SwitchCase {
    std::string stored;
    std::optional<int> value;  // nullopt: conversion error
    friend void PrintTo(const SwitchCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }
};

class ConvertSwitch : public ::testing::TestWithParam<SwitchCase> {};

// A tie goes to the even neighbour, so 0.5 gives 0 and 1.5 gives 2. Text that does not start with
// a number counts as 0, while 300 and -1 lie outside the range and throw.
TEST_P(ConvertSwitch, RoundsHalfEvenIntoZeroTo255) {
    const SwitchCase& c = GetParam();
    if (!c.value) {
        try {
            convertSwitch(c.stored);
            ADD_FAILURE() << c.stored << " converted";
        } catch (const StationError& e) {
            EXPECT_EQ(e.number(), 6);
        }
        // Leaves before the comparison below, which would read an empty optional.
        return;
    }
    EXPECT_EQ(convertSwitch(c.stored), *c.value) << c.stored;
}

// Only 1 switches a link on: 1.4 is on, 2, 1.5 and 0.5 are off.
INSTANTIATE_TEST_SUITE_P(Table, ConvertSwitch,
                         ::testing::Values(SwitchCase{"1", 1}, SwitchCase{"1.4", 1}, SwitchCase{"2", 2},
                                           SwitchCase{"1.5", 2}, SwitchCase{"0.5", 0}, SwitchCase{"", 0},
                                           SwitchCase{"yes", 0}, SwitchCase{" 1", 1}, SwitchCase{"255", 255},
                                           SwitchCase{"300", std::nullopt}, SwitchCase{"-1", std::nullopt}));

// One stored text has two results, checked separately because the text can be fine where the
// number is not: "40000" stays "40000", but is above 32767 and has no 16-bit value.
struct CommPortCase {
    std::string stored;
    std::string text;
    std::optional<int> number;  // nullopt: conversion error
    friend void PrintTo(const CommPortCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }
};

class CommPort : public ::testing::TestWithParam<CommPortCase> {};

// The text keeps the fraction and only the number is rounded, ties to even: "2.5" gives 2 and
// "3.5" gives 4.
TEST_P(CommPort, TextIsTheNumberAsDecimalAndNumberIsItsInt16) {
    const CommPortCase& c = GetParam();
    EXPECT_EQ(convertCommPortText(c.stored), c.text) << c.stored;
    if (c.number) {
        EXPECT_EQ(commPortNumber(c.stored), *c.number) << c.stored;
    } else {
        EXPECT_THROW(commPortNumber(c.stored), StationError) << c.stored;
    }
}

// Only the leading number counts: "15x" reads as 15, "COM2" as 0. The text is written anew from
// the value, which drops the zeros in " 07" and "2.50" and the sign of "-0". The 21-digit value
// must come out in full, without an exponent.
INSTANTIATE_TEST_SUITE_P(
    Table, CommPort,
    ::testing::Values(CommPortCase{"3", "3", 3}, CommPortCase{"", "0", 0}, CommPortCase{"COM2", "0", 0},
                      CommPortCase{"2.5", "2.5", 2}, CommPortCase{"2.50", "2.5", 2}, CommPortCase{"3.5", "3.5", 4},
                      CommPortCase{" 07", "7", 7}, CommPortCase{"-0", "0", 0}, CommPortCase{"-4", "-4", -4},
                      CommPortCase{"0.1", "0.1", 0}, CommPortCase{"15x", "15", 15},
                      CommPortCase{"40000", "40000", std::nullopt},
                      CommPortCase{"100000000000000000000", "100000000000000000000", std::nullopt}));

// Four hundred nines are near 1e400, above the largest double of about 1.8e308, so here even the
// text conversion throws.
TEST(CommPortText, BeyondDoubleIsAConversionError) {
    EXPECT_THROW(convertCommPortText(std::string(400, '9')), StationError);
}

struct SetPowerCase {
    std::string stored;
    std::optional<int> value;
    friend void PrintTo(const SetPowerCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }
};

class ConvertSetPower : public ::testing::TestWithParam<SetPowerCase> {};

// The range is that of a signed 16-bit number: -1 passes, although convertSwitch refuses it, and
// 32768 is one too many. "ON" is not a number and gives 0.
TEST_P(ConvertSetPower, RoundsToInt16) {
    const SetPowerCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(convertSetPower(c.stored), *c.value) << c.stored;
    } else {
        EXPECT_THROW(convertSetPower(c.stored), StationError) << c.stored;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertSetPower,
                         ::testing::Values(SetPowerCase{"1", 1}, SetPowerCase{"0", 0}, SetPowerCase{"0.5", 0},
                                           SetPowerCase{"1.5", 2}, SetPowerCase{"-1", -1}, SetPowerCase{"ON", 0},
                                           SetPowerCase{"32768", std::nullopt}));

TEST(SettingKeys, LoadOrderAndDefaults) {
    // The order of the rows is part of the check, because the loop compares by index.
    const char* expected[][2] = {
        {"CommON", "0"},         {"TCPON", "0"},         {"DDNSON", "0"},   {"IP", "0.0.0.0"}, {"PORT", "0"},
        {"DDNS_URL", "0.0.0.0"}, {"DDNS_PORT", "0"},     {"Comm Port", ""}, {"SETPOWER", "0"}, {"SETFREQ", "100.00"},
        {"SETPOWERT", "5.0"},    {"SETREFLECTT", "5.0"}, {"SETTEMPT", "45"}};
    // Stops the test on a mismatch, since the loop runs over kSettingKeys and would read past the
    // end of a shorter expected table.
    ASSERT_EQ(kSettingKeys.size(), std::size(expected));
    for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
        EXPECT_EQ(kSettingKeys[i].key, expected[i][0]) << i;
        EXPECT_EQ(kSettingKeys[i].defaultText, expected[i][1]) << i;
        EXPECT_EQ(settingDefault(expected[i][0]), expected[i][1]);
    }
    // An unknown key gives the same empty text as "Comm Port", so an empty default does not prove
    // that a key exists.
    EXPECT_EQ(settingDefault("NoSuchKey"), "");
}

}  // namespace
}  // namespace txw
