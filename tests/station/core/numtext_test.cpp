// The number of a text, half-even rounding and the whole-number conversions.
#include "station/core/numtext.h"
#include "station/core/station_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace txw {
namespace {

// Checks the text-to-number reader, the half-even rounding and the three integer conversions,
// mainly by tables of cases fed to parameterised tests. Each table row becomes a test of its own,
// so one failing value does not hide the others. Limits that a table comparison would miss, such
// as the sign of zero or a text of 400 digits, have separate tests. The conversions share one
// checker, which expects either a value or the overflow error.
struct TextCase {
    std::string text;
    double number;
    // GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; the
    // quotes make leading and trailing blanks visible.
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class NumberOfText : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberOfText, ReadsTheNumberTheTextBeginsWith) {
    // Allows a difference of a few units in the last place and treats -0.0 as equal to 0; exact
    // results and the sign of zero are tested further down.
    EXPECT_DOUBLE_EQ(numberOfText(GetParam().text), GetParam().number) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Table, NumberOfText,
                         ::testing::Values(TextCase{"  12.5x", 12.5}, TextCase{"COM2", 0}, TextCase{"-3", -3},
                                           TextCase{"", 0}, TextCase{".5", 0.5}, TextCase{"-.5", -0.5},
                                           TextCase{"+2", 2},
                                           TextCase{" - 3", 0},  // a blank after the sign ends the number
                                           TextCase{"\t 7", 7}, TextCase{"1e3", 1},  // no exponents
                                           TextCase{"0x1F", 0},                      // no hexadecimal
                                           TextCase{"2,5", 2},                       // "," is not a decimal point
                                           TextCase{"1.2.3", 1.2}, TextCase{".", 0}, TextCase{"-", 0},
                                           TextCase{"5.", 5}, TextCase{"007", 7}, TextCase{"100.00", 100},
                                           TextCase{"---.-", 0},  // the no-data patterns read as 0
                                           TextCase{"3 4", 3}, TextCase{"98.50 Mhz", 98.5}));

TEST(NumberOfTextLimits, ManyDigitsGiveTheNearestDouble) {
    EXPECT_EQ(numberOfText("0.1"), 0.1);
    EXPECT_EQ(numberOfText("123456789012345678901234567890"), 123456789012345678901234567890.0);
    // The value is 1e-401, far below the smallest positive double (about 4.9e-324), so it becomes
    // 0 instead of an error.
    EXPECT_EQ(numberOfText("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(numberOfText(std::string(400, '0') + "42"), 42.0);
}

TEST(NumberOfTextLimits, AWholePartBeyondDoubleIsInfiniteAndRefused) {
    // About 1e400, while the largest double is about 1.8e308.
    const std::string huge(400, '9');
    EXPECT_EQ(numberOfText(huge), INFINITY);
    EXPECT_EQ(numberOfText("-" + huge), -INFINITY);
    EXPECT_THROW(toInt32(numberOfText(huge)), StationError);
}

TEST(NumberOfTextLimits, NegativeSignWithoutDigitsIsPlainZero) {
    // Needs signbit, because -0.0 == 0.0 holds and an equality check would accept a negative zero.
    EXPECT_FALSE(std::signbit(numberOfText("-")));
    EXPECT_FALSE(std::signbit(numberOfText("-x")));
}

struct RoundCase {
    double value;
    double rounded;
    friend void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.value; }
};

class RoundHalfEven : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEven, TiesGoToTheEvenNeighbour) {
    const double result = roundHalfEven(GetParam().value);
    EXPECT_EQ(result, GetParam().rounded) << GetParam().value;
    // The line above cannot tell -0.0 from 0; this one requires -0.5 to round to -0.0.
    EXPECT_EQ(std::signbit(result), std::signbit(GetParam().rounded)) << GetParam().value;
}

// Some rows defeat rounding by adding 0.5 and taking the floor: 0.49999999999999994 + 0.5 is
// already 1.0 in double arithmetic, and 4503599627370497 (2^52 + 1) would move to the even
// neighbour 4503599627370498. 2.5000000000000004 is the next double above 2.5, so it is no tie and
// goes to 3.
INSTANTIATE_TEST_SUITE_P(Table, RoundHalfEven,
                         ::testing::Values(RoundCase{0.5, 0}, RoundCase{1.5, 2}, RoundCase{2.5, 2}, RoundCase{3.5, 4},
                                           RoundCase{-0.5, -0.0}, RoundCase{-1.5, -2}, RoundCase{-2.5, -2},
                                           RoundCase{1.4, 1}, RoundCase{1.6, 2}, RoundCase{-1.4, -1},
                                           RoundCase{0.49999999999999994, 0}, RoundCase{2.5000000000000004, 3},
                                           RoundCase{32767.5, 32768},
                                           RoundCase{4503599627370497.0, 4503599627370497.0}));

struct RangeCase {
    double value;
    bool overflows;
    // Ignored when overflows is true; those rows carry 0 as a filler.
    long expected;
    friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.value; }
};

class ToInt16 : public ::testing::TestWithParam<RangeCase> {};
class ToUInt8 : public ::testing::TestWithParam<RangeCase> {};
class ToInt32 : public ::testing::TestWithParam<RangeCase> {};

template <typename Convert>
void checkConversion(const RangeCase& c, Convert convert) {
    if (c.overflows) {
        try {
            convert(c.value);
            // Reached only when convert returned; it records a failure without throwing, so the
            // handler below is not entered. An exception of another type leaves the function and
            // fails the test.
            ADD_FAILURE() << c.value << " converted without error";
        } catch (const StationError& e) {
            EXPECT_EQ(e.number(), 6);
            EXPECT_EQ(e.description(), "Overflow");
        }
    } else {
        // Widening to long gives the three result types one comparison and keeps an 8-bit result
        // from being printed as a character.
        EXPECT_EQ(static_cast<long>(convert(c.value)), c.expected) << c.value;
    }
}

TEST_P(ToInt16, RoundsThenChecksTheRange) { checkConversion(GetParam(), toInt16); }
TEST_P(ToUInt8, RoundsThenChecksTheRange) { checkConversion(GetParam(), toUInt8); }
TEST_P(ToInt32, RoundsThenChecksTheRange) { checkConversion(GetParam(), toInt32); }

// The range applies to the rounded value: 32767.5 goes to the even 32768 and overflows, while
// -32768.5 goes to the even -32768 and still fits. NAN needs its own row because every ordered
// comparison with it is false, so a plain "below minimum or above maximum" test would let it
// through.
INSTANTIATE_TEST_SUITE_P(Table, ToInt16,
                         ::testing::Values(RangeCase{2.5, false, 2}, RangeCase{-32768, false, -32768},
                                           RangeCase{32767.4, false, 32767}, RangeCase{32767.5, true, 0},
                                           RangeCase{-32768.5, false, -32768}, RangeCase{-32769, true, 0},
                                           RangeCase{NAN, true, 0}, RangeCase{INFINITY, true, 0}));

// Below zero the limit lies at the tie: -0.5 rounds to zero and fits, -0.6 rounds to -1 and
// overflows. At the top, 255.5 becomes 256 and overflows.
INSTANTIATE_TEST_SUITE_P(Table, ToUInt8,
                         ::testing::Values(RangeCase{0, false, 0}, RangeCase{255.4, false, 255},
                                           RangeCase{255.5, true, 0}, RangeCase{254.5, false, 254},
                                           RangeCase{256, true, 0}, RangeCase{300, true, 0}, RangeCase{-0.5, false, 0},
                                           RangeCase{-0.6, true, 0}, RangeCase{-1, true, 0}));

// A double holds these values and their halves exactly, so the edges are real: 2147483647.5 rounds
// to 2147483648, one above the maximum.
INSTANTIATE_TEST_SUITE_P(Table, ToInt32,
                         ::testing::Values(RangeCase{2147483647.0, false, 2147483647L},
                                           RangeCase{2147483647.5, true, 0},
                                           RangeCase{-2147483648.0, false, -2147483648L},
                                           RangeCase{-2147483649.0, true, 0}, RangeCase{40000.5, false, 40000}));

}  // namespace
}  // namespace txw
