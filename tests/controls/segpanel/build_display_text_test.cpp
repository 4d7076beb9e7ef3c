// The cell codes a readout shows for its text, format, width, justification and
// error flag; '_' in the expectations stands for the blank-cell marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "controls/segpanel/build_display_text.h"

namespace segpanel {
namespace {

struct TextCase {
    // Also becomes the gtest case name through the lambda at the end of the list, so it must be
    // unique and use only letters, digits and underscores.
    const char* name;
    // A plain integer, like justify below, so that a case can hold a value outside the
    // enumeration, such as format 9 or justify 7.
    std::int32_t format;
    std::int16_t places;
    std::int32_t justify;
    std::int16_t error;
    std::string text;
    // Expected result after shown(), with '_' for each blank cell. A real space is a code of its
    // own and stays a space.
    std::string cells;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

// '_' is not among the cell codes, so the replacement cannot be confused with real output.
std::string shown(std::string codes) {
    std::replace(codes.begin(), codes.end(), kBlankCell, '_');
    return codes;
}

// Writes the fields directly, so values such as 0 or -3 places reach BuildDisplayText exactly as
// the case gives them.
SegPanelFields fieldsOf(const TextCase& c) {
    SegPanelFields f;
    f.DigitFormat = static_cast<FormatConstants>(c.format);
    f.DigitPlaceHolders = c.places;
    f.DigitJustify = static_cast<JustifyConstants>(c.justify);
    f.DigitError = c.error;
    f.DigitDisplay = c.text;
    return f;
}

class SegPanelText : public ::testing::TestWithParam<TextCase> {};

// Both sides are in the readable '_' form, so a failure prints blanks that can be counted.
TEST_P(SegPanelText, BuildsTheCellCodes) { EXPECT_EQ(shown(BuildDisplayText(fieldsOf(GetParam()))), GetParam().cells); }

constexpr std::int16_t T = kTrue;
constexpr std::int16_t F = kFalse;

// Text is filtered first, then padded or cut to the width, and cutting keeps the end. Decimal
// allows one character more than its places because the point takes no cell: "1.23456" in 4 places
// keeps the last five, "23456", and so loses its point, while "-7" becomes "-7.0" with one blank
// in front. The times need the colon in place: "9:05" gets a leading blank, "123:4" has the right
// length but falls back to "__:__". In TypedMarkerDropped the two literals must stay apart, since
// in one literal the hex escape would take in the 5 as well.
INSTANTIATE_TEST_SUITE_P(Cases, SegPanelText,
                         ::testing::Values(
                             // Decimal: the point takes no cell; a text without one gets ".0".
                             TextCase{"DecimalPadsInFront", dgDecimal, 4, dgRight, F, "12.5", "_12.5"},
                             TextCase{"DecimalNegativeGetsPointZero", dgDecimal, 4, dgRight, F, "-7", "_-7.0"},
                             TextCase{"DecimalEmpty", dgDecimal, 4, dgRight, F, "", "___.0"},
                             TextCase{"DecimalOnlyFirstMinusAndPoint", dgDecimal, 5, dgRight, F, "---.-", "____-."},
                             TextCase{"DecimalTooLongKeepsLastCells", dgDecimal, 4, dgRight, F, "1.23456", "23456"},
                             TextCase{"DecimalTrimDropsTheSign", dgDecimal, 2, dgRight, F, "-12.5", "2.5"},
                             TextCase{"DecimalSecondPointDropped", dgDecimal, 3, dgRight, F, "12.34.5", ".345"},
                             TextCase{"DecimalExactWidth", dgDecimal, 4, dgRight, F, "12-3", "123.0"},
                             TextCase{"DecimalLeftPadsBehind", dgDecimal, 4, dgLeft, F, "3", "3.0__"},
                             TextCase{"DecimalOtherCharactersDropped", dgDecimal, 4, dgRight, F, "+1,5", "_15.0"},
                             TextCase{"DecimalError", dgDecimal, 5, dgRight, T, "12.5", "__Err."},
                             TextCase{"DecimalErrorAnyNonZero", dgDecimal, 4, dgRight, 1, "7", "_Err."},
                             // General.
                             TextCase{"GeneralKeepsOnlyLeadingMinus", dgGeneral, 3, dgRight, F, "-.-", "__-"},
                             TextCase{"GeneralInnerMinusDropped", dgGeneral, 3, dgRight, F, "5-3", "_53"},
                             TextCase{"GeneralSixDigitsInFour", dgGeneral, 4, dgRight, F, "123456", "3456"},
                             TextCase{"GeneralLeftJustified", dgGeneral, 4, dgLeft, F, "12", "12__"},
                             TextCase{"GeneralEmpty", dgGeneral, 4, dgRight, F, "", "____"},
                             TextCase{"GeneralColonAndPointDropped", dgGeneral, 4, dgRight, F, "1:2.3", "_123"},
                             TextCase{"GeneralSpaceAndBarsKept", dgGeneral, 4, dgRight, F, " 7|", "_ 7|"},
                             TextCase{"TypedLettersDropped", dgGeneral, 4, dgRight, F, "E1r2", "__12"},
                             TextCase{"TypedMarkerDropped", dgGeneral, 4, dgRight, F,
                                      "\x01"
                                      "5",
                                      "___5"},
                             TextCase{"GeneralError", dgGeneral, 4, dgRight, T, "12", "_Err"},
                             TextCase{"GeneralErrorTrimmedToWidth", dgGeneral, 2, dgRight, T, "5", "rr"},
                             TextCase{"GeneralTrimIgnoresJustify", dgGeneral, 1, dgLeft, F, "-5", "5"},
                             TextCase{"StoredJustifyOutsideRangePadsBehind", dgGeneral, 4, 7, F, "1", "1___"},
                             TextCase{"StoredPlacesZeroShowsNothing", dgGeneral, 0, dgRight, F, "12", ""},
                             TextCase{"StoredPlacesNegativeShowsNothing", dgGeneral, -3, dgRight, F, "12", ""},
                             TextCase{"StoredPlacesZeroDecimalKeepsOne", dgDecimal, 0, dgRight, F, "12", "0"},
                             // Short time: fixed layout, the width and justification play no part.
                             TextCase{"ShortTimeUnchanged", dgShortTime, 4, dgRight, F, "12:34", "12:34"},
                             TextCase{"ShortTimeLeadingBlank", dgShortTime, 9, dgLeft, F, "9:05", "_9:05"},
                             TextCase{"ShortTimeNoColonIsBlank", dgShortTime, 4, dgRight, F, "1234", "__:__"},
                             TextCase{"ShortTimeTooLongIsBlank", dgShortTime, 4, dgRight, F, "12:345", "__:__"},
                             TextCase{"ShortTimeSecondColonDropped", dgShortTime, 4, dgRight, F, "12:3:4", "12:34"},
                             TextCase{"ShortTimeColonMisplaced", dgShortTime, 4, dgRight, F, "123:4", "__:__"},
                             TextCase{"ShortTimeMinusDropped", dgShortTime, 4, dgRight, F, "-9:05", "_9:05"},
                             TextCase{"ShortTimeEmpty", dgShortTime, 4, dgRight, F, "", "__:__"},
                             TextCase{"ShortTimeError", dgShortTime, 4, dgRight, T, "12:34", "_E:rr"},
                             // Long time.
                             TextCase{"LongTimeUnchanged", dgLongTime, 4, dgRight, F, "12:34:56", "12:34:56"},
                             TextCase{"LongTimeLeadingBlank", dgLongTime, 4, dgRight, F, "1:23:45", "_1:23:45"},
                             TextCase{"LongTimeColonFifth", dgLongTime, 4, dgRight, F, "1234:567", "1234:567"},
                             TextCase{"LongTimeColonSixthIsBlank", dgLongTime, 4, dgRight, F, "12345:67", "__:__:__"},
                             TextCase{"LongTimeColonFourthIsBlank", dgLongTime, 4, dgRight, F, "123:4567", "__:__:__"},
                             TextCase{"LongTimeShortTextIsBlank", dgLongTime, 4, dgRight, F, "1:2:3", "__:__:__"},
                             TextCase{"LongTimeThirdColonDropped", dgLongTime, 4, dgRight, F, "12:34:5:6", "12:34:56"},
                             TextCase{"LongTimeError", dgLongTime, 4, dgRight, T, "12:34:56", "__:_E:rr"},
                             // Level bars.
                             TextCase{"BarsFillTheFace", dgProgess, 13, dgLeft, F, "||||||||||:||", "||||||||||:||"},
                             TextCase{"ThreeBarsThenBlanks", dgProgess, 13, dgLeft, F, "|||", "|||__________"},
                             TextCase{"BarsIgnoreTheError", dgProgess, 13, dgLeft, T, "|||", "|||__________"},
                             TextCase{"BarsKeepEveryColon", dgProgess, 4, dgRight, F, "||:|:|", ":|:|"},
                             TextCase{"BarsDropTheMinus", dgProgess, 4, dgLeft, F, "-12", "12__"},
                             // A stored format outside the enumeration filters like no format at all.
                             TextCase{"OtherFormatKeepsDigitsBlanksBars", 9, 4, dgRight, T, "-1:2.3|", "123|"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the text, only cell codes come out, in the layout the format fixes.
TEST(SegPanelTextSweep, EveryTextGivesTheFormatsLayout) {
    // Mixes characters that can be shown with some that cannot, such as '+', 'a' and ','. 'E', 'r'
    // and the blank marker are codes the readout itself produces, so typing them checks that they
    // are not taken from the text.
    const std::string alphabet = std::string("0123456789 :.-|Er+a,") + kBlankCell;
    // Everything a cell string may contain. The letters appear for the error text only, which is
    // checked separately below.
    const std::string codes = std::string("0123456789 -E|r:.") + kBlankCell;
    // A fixed seed, and a generator whose sequence the standard lays down, so each run tries the
    // same texts. Taking remainders instead of using a distribution keeps that true across
    // standard libraries.
    std::mt19937 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        SegPanelFields f;
        // 9 is the stored format outside the enumeration, as in the last case above.
        f.DigitFormat = static_cast<FormatConstants>(std::array{0, 1, 2, 3, 4, 9}[random() % 6]);
        // 1 to 8 places, so the size checks below can use the number as it is. Zero and negative
        // widths are left to the fixed cases.
        f.DigitPlaceHolders = static_cast<std::int16_t>(1 + random() % 8);
        f.DigitJustify = static_cast<JustifyConstants>(random() % 2);
        f.DigitError = random() % 3 == 0 ? kTrue : kFalse;
        // The loop below appends, so any text a new record might start with has to go first.
        f.DigitDisplay.clear();
        // Lengths run from 0 to 13, past the widest readout of 8 places, so that empty, padded and
        // cut texts all come up.
        for (int n = static_cast<int>(random() % 14); n > 0; --n)
            f.DigitDisplay += alphabet[random() % alphabet.size()];

        const std::string out = BuildDisplayText(f);
        // Carries the main inputs and the result into any failure message, which would otherwise
        // not tell which of the 20000 rounds went wrong.
        SCOPED_TRACE("format " + std::to_string(f.DigitFormat) + " places " + std::to_string(f.DigitPlaceHolders) +
                     " text '" + f.DigitDisplay + "' -> '" + shown(out) + "'");
        // A fatal assertion, like the others here, so the sweep stops at the first bad text
        // instead of reporting thousands.
        ASSERT_EQ(out.find_first_not_of(codes), std::string::npos);
        // Level bars and the unknown format ignore the error flag, so they must stay free of
        // letters even when it is set.
        const bool errorText = f.DigitError && f.DigitFormat != dgProgess && f.DigitFormat != 9;
        if (!errorText) {
            ASSERT_EQ(out.find_first_of("Er"), std::string::npos) << "letters come only from the error text";
        }
        switch (f.DigitFormat) {
        case dgShortTime:
            // Five characters whatever DigitPlaceHolders says. The third is a colon in a time, in
            // the blank "__:__" and in the error "_E:rr" alike.
            ASSERT_EQ(out.size(), 5u);
            ASSERT_EQ(out[2], ':');
            break;
        case dgLongTime:
            ASSERT_EQ(out.size(), 8u);
            // A long time may have its first colon third, as in "12:34:56", or fifth, as in
            // "1234:567". The blank and error layouts have it third.
            ASSERT_TRUE(out[2] == ':' || out[4] == ':');
            break;
        case dgDecimal:
            // One more than the places, since the point shares a cell with a digit. The extra
            // character is there even when the point has been cut off.
            ASSERT_EQ(out.size(), static_cast<std::size_t>(f.DigitPlaceHolders) + 1);
            // At most one, not exactly one, because cutting a long number from the front can
            // remove its point.
            ASSERT_LE(std::count(out.begin(), out.end(), '.'), 1);
            break;
        // General, level bars and the unknown format give exactly one character per place.
        default:
            ASSERT_EQ(out.size(), static_cast<std::size_t>(f.DigitPlaceHolders));
            // Level bars keep their colons, and each takes up a cell: "||:|:|" in 4 places shows
            // ":|:|". The other two formats drop them.
            if (f.DigitFormat != dgProgess) {
                ASSERT_EQ(out.find(':'), std::string::npos);
            }
        }
    }
}

}  // namespace
}  // namespace segpanel
