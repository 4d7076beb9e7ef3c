// The property bag as the controls rely on it: reads with defaults, writes that
// keep only non-default values, case-blind keys, value coercion and the text form.
#include <gtest/gtest.h>

#include <functional>

#include "ctlhost/host_error.h"
#include "host_error_of.h"
#include "ctlhost/prop_value.h"
#include "ctlhost/property_bag.h"

namespace {

using ctlhost::HostError;
using ctlhost::PropertyBag;
using ctlhost::PropValue;
using ctlhost::testing::errorNumberOf;
using Entries = std::vector<std::pair<std::string, PropValue>>;

TEST(CtlhostPropertyBag, AbsentKeysGiveTheDefault) {
    PropertyBag bag;
    // An unrelated entry keeps the bag non-empty, so the defaults below come from a failed key
    // lookup and not from a shortcut for an empty bag.
    bag.set("Other", std::int32_t{9});
    EXPECT_EQ(bag.readText("DigitDisplay", "1234"), "1234");
    EXPECT_EQ(bag.readInt16("DigitPlaceHolders", 4), 4);
    EXPECT_EQ(bag.readInt32("DigitColor", 2), 2);
    EXPECT_EQ(bag.readBool("DigitOutLine", -1), -1);
    // The default goes through the same True/False mapping as a stored value: 1 comes back as -1,
    // so callers may compare a Boolean read with -1 whatever non-zero default they pass.
    EXPECT_EQ(bag.readBool("DigitOutLine", 1), -1) << "a Boolean default reads back as True = -1";
    EXPECT_EQ(bag.readBool("DigitError", 0), 0);
}

TEST(CtlhostPropertyBag, KeysMatchWithoutRegardToCase) {
    PropertyBag bag;
    bag.set("DigitColor", std::int32_t{1});
    EXPECT_EQ(bag.readInt32("digitcolor", 2), 1);
    EXPECT_EQ(bag.readInt32("DIGITCOLOR", 2), 1);
    EXPECT_TRUE(bag.contains("dIgItCoLoR"));
    // Writing under another spelling updates the entry already there. The value 0 differs from the
    // default 2, so the entry stays and the size remains 1.
    bag.writeInt32("DIGITCOLOR", 0, 2);
    ASSERT_EQ(bag.size(), 1u);
    EXPECT_EQ(bag.entries()[0].first, "DigitColor") << "the first spelling stays";
    EXPECT_EQ(bag.entries()[0].second, PropValue(std::int32_t{0}));
    // Now the value equals the default, so the write deletes the entry, found once more without
    // regard to case, instead of storing 2.
    bag.writeInt32("digitCOLOR", 2, 2);
    EXPECT_TRUE(bag.empty());
}

// One write call applied to a bag that already holds A = "old" and B = 7 (int16). The expected
// list is the whole bag afterwards, so it also pins the order and the entries that the call must
// leave alone.
struct WriteCase {
    const char* name;
    // GoogleTest finds this friend by argument-dependent lookup and prints the case name in
    // failures; without it the struct would be shown as raw bytes.
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(PropertyBag&)> write;
    Entries expected;
};

class CtlhostPropertyBagWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(CtlhostPropertyBagWrite, KeepsOnlyValuesThatDifferFromTheDefault) {
    PropertyBag bag;
    bag.set("A", std::string("old"));
    bag.set("B", std::int16_t{7});
    GetParam().write(bag);
    // The values are variants, so equality covers the stored type as well as the number: an int16
    // 7 and an int32 7 would not match.
    EXPECT_EQ(bag.entries(), GetParam().expected);
}

// Booleans are compared by truth and stored in one form: writing 1 against the default -1 removes
// B because both mean True, while writing 5 against 0 stores an int16 -1. A replaced entry keeps
// its place and its first spelling, so writing "a" leaves "A" in front of B. The case names become
// part of the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlhostPropertyBagWrite,
    testing::Values(
        WriteCase{"TextEqualToDefaultRemovesOlderEntry",
                  [](PropertyBag& b) { b.writeText("A", "x", "x"); },
                  {{"B", std::int16_t{7}}}},
        WriteCase{"TextReplacedInPlace",
                  [](PropertyBag& b) { b.writeText("a", "new", "x"); },
                  {{"A", std::string("new")}, {"B", std::int16_t{7}}}},
        WriteCase{"NewKeyGoesLast",
                  [](PropertyBag& b) { b.writeInt32("C", 5, 0); },
                  {{"A", std::string("old")}, {"B", std::int16_t{7}}, {"C", std::int32_t{5}}}},
        WriteCase{"Int16EqualToDefault", [](PropertyBag& b) { b.writeInt16("B", 4, 4); }, {{"A", std::string("old")}}},
        WriteCase{"Int16KeepsItsType",
                  [](PropertyBag& b) { b.writeInt16("B", -3, 4); },
                  {{"A", std::string("old")}, {"B", std::int16_t{-3}}}},
        WriteCase{"AbsentKeyAtDefaultStaysAbsent",
                  [](PropertyBag& b) { b.writeInt32("C", 0, 0); },
                  {{"A", std::string("old")}, {"B", std::int16_t{7}}}},
        WriteCase{"BoolComparesByTruth", [](PropertyBag& b) { b.writeBool("B", 1, -1); }, {{"A", std::string("old")}}},
        WriteCase{"BoolStoredAsMinusOne",
                  [](PropertyBag& b) { b.writeBool("C", 5, 0); },
                  {{"A", std::string("old")}, {"B", std::int16_t{7}}, {"C", std::int16_t{-1}}}},
        WriteCase{"FalseAgainstTrueDefault",
                  [](PropertyBag& b) { b.writeBool("C", 0, -1); },
                  {{"A", std::string("old")}, {"B", std::int16_t{7}}, {"C", std::int16_t{0}}}},
        WriteCase{"EmptyTextAgainstNonEmptyDefault",
                  [](PropertyBag& b) { b.writeText("A", "", "1234"); },
                  {{"A", std::string("")}, {"B", std::int16_t{7}}}}),
    [](const auto& info) { return info.param.name; });

// A stored value read as another type converts as the host's types do.
struct ReadCase {
    const char* name;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
    PropValue stored;
    char kind;         // 't' text, 's' int16, 'l' int32, 'b' Boolean
    PropValue result;  // ignored when error != 0
    // The expected HostError number, or 0 for a read that succeeds. In the cases below, 6 goes
    // with a number outside the target type's range and 13 with text that does not convert.
    int error;
};

class CtlhostPropertyBagRead : public testing::TestWithParam<ReadCase> {};

TEST_P(CtlhostPropertyBagRead, ConvertsTheStoredValue) {
    const ReadCase& c = GetParam();
    PropertyBag bag;
    bag.set("K", c.stored);
    // Wrapping the result in a PropValue lets one comparison serve the four reads. The alternative
    // it picks must match too, which is why the 's' and 'b' cases expect an int16 and the 'l'
    // cases an int32.
    auto read = [&]() -> PropValue {
        switch (c.kind) {
        case 't':
            return bag.readText("K", "default");
        case 's':
            // No case expects 99, here or in the int32 read, so a read that fell back to its
            // default instead of converting the stored value would fail the comparison.
            return bag.readInt16("K", 99);
        case 'l':
            return bag.readInt32("K", 99);
        default:
            return bag.readBool("K", 0);
        }
    };
    // The failing read runs inside errorNumberOf, which catches only HostError; another exception
    // type would escape and fail the test. The result field is left empty in these cases and is
    // not looked at.
    if (c.error != 0) {
        EXPECT_EQ(errorNumberOf([&] { read(); }), c.error);
    } else {
        EXPECT_EQ(read(), c.result);
    }
}

// Fractions round to the nearest integer and ties go to the even one: 12.5 gives 12, 13.5 gives 14
// and -2.6 gives -3. The limits are exact: 32767 still fits an int16, while 32768 raises 6. Apart
// from surrounding blanks the whole text must be a number, so "12abc" and "1e3" raise 13 instead
// of yielding 12 or 1. A Boolean read takes the words true and false in any case, or a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlhostPropertyBagRead,
    testing::Values(ReadCase{"NumberTextToInt16", std::string("12"), 's', std::int16_t{12}, 0},
                    ReadCase{"BlanksAroundNumber", std::string("  -7 "), 's', std::int16_t{-7}, 0},
                    ReadCase{"PlusSign", std::string("+3"), 'l', std::int32_t{3}, 0},
                    ReadCase{"FractionTieToEvenDown", std::string("12.5"), 's', std::int16_t{12}, 0},
                    ReadCase{"FractionTieToEvenUp", std::string("13.5"), 's', std::int16_t{14}, 0},
                    ReadCase{"FractionRoundsToNearest", std::string("-2.6"), 'l', std::int32_t{-3}, 0},
                    ReadCase{"Int16Limit", std::string("32767"), 's', std::int16_t{32767}, 0},
                    ReadCase{"TextTooBigForInt16", std::string("32768"), 's', {}, 6},
                    ReadCase{"Int32TooBigForInt16", std::int32_t{40000}, 's', {}, 6},
                    ReadCase{"Int32TooSmallForInt16", std::int32_t{-32769}, 's', {}, 6},
                    ReadCase{"TextTooBigForInt32", std::string("2147483648"), 'l', {}, 6},
                    ReadCase{"Int16WidensToInt32", std::int16_t{-5}, 'l', std::int32_t{-5}, 0},
                    ReadCase{"LettersAreNoNumber", std::string("abc"), 's', {}, 13},
                    ReadCase{"EmptyTextIsNoNumber", std::string(""), 'l', {}, 13},
                    ReadCase{"NumberThenLetters", std::string("12abc"), 'l', {}, 13},
                    ReadCase{"NoExponents", std::string("1e3"), 'l', {}, 13},
                    ReadCase{"IntegerToText", std::int32_t{-42}, 't', std::string("-42"), 0},
                    ReadCase{"TextStaysText", std::string(" 1 "), 't', std::string(" 1 "), 0},
                    ReadCase{"NonZeroIsTrue", std::int16_t{3}, 'b', std::int16_t{-1}, 0},
                    ReadCase{"ZeroIsFalse", std::int32_t{0}, 'b', std::int16_t{0}, 0},
                    ReadCase{"TrueWord", std::string("true"), 'b', std::int16_t{-1}, 0},
                    ReadCase{"FalseWord", std::string("FALSE"), 'b', std::int16_t{0}, 0},
                    ReadCase{"NumberTextAsBoolean", std::string("-1"), 'b', std::int16_t{-1}, 0},
                    ReadCase{"WordIsNoBoolean", std::string("yes"), 'b', {}, 13}),
    [](const auto& info) { return info.param.name; });

TEST(CtlhostPropertyBagText, WritesEntriesInOrderWithQuotedTexts) {
    PropertyBag bag;
    // Covers each way a byte is written: the quote, backslash, newline and tab get short escapes,
    // the control bytes 0x01 and 0x7F become \x with two upper-case hex digits, and the two UTF-8
    // bytes of an accented letter pass through unchanged.
    bag.set("DigitDisplay", std::string("a\"b\\c\nd\te\x01\x7f\xc3\xa9"));
    // The text form carries no integer width: this int16 and the int32 below are both written as
    // plain decimals.
    bag.set("DigitPlaceHolders", std::int16_t{3});
    bag.set("DigitColor", std::int32_t{-2});
    EXPECT_EQ(bag.toText(),
              "DigitDisplay = \"a\\\"b\\\\c\\nd\\te\\x01\\x7F\xc3\xa9\"\n"
              "DigitPlaceHolders = 3\n"
              "DigitColor = -2\n");
}

TEST(CtlhostPropertyBagText, RoundTripKeepsEveryByteAndTheOrder) {
    std::string allBytes;
    // The counter is an int because a char could not reach 256. Appending byte by byte keeps the
    // zero byte inside the string, and the newline in it has to be escaped for the entry to stay
    // on one line.
    for (int c = 0; c < 256; ++c) allBytes += static_cast<char>(c);
    PropertyBag bag;
    bag.set("Z", allBytes);
    // The smallest int32, written as a subtraction because 2147483648 is no int literal. The
    // integer here is an int32 on purpose: fromText yields int32 values, so an int16 would come
    // back as another type and the comparison would fail.
    bag.set("A", std::int32_t{-2147483647 - 1});
    bag.set("m", std::string(""));
    PropertyBag back = PropertyBag::fromText(bag.toText());
    EXPECT_EQ(back.entries(), bag.entries());
}

TEST(CtlhostPropertyBagText, ReadsCommentsBlanksSpacingAndLineEnds) {
    // The input mixes what a hand-edited file may contain: indentation, no spaces or several
    // around the equals sign, trailing blanks, one CRLF line end, and a last line without a
    // newline.
    PropertyBag bag = PropertyBag::fromText(
        "# a readout\n"
        "\n"
        "   DigitDisplay=\"12:34\"   \r\n"
        "  # indented comment\n"
        "DigitPlaceHolders   =   +5\n"
        "DigitColor = -1\n"
        "Escapes = \"\\x41\\x6a\\t\\\"#=\"");
    // The plus sign is dropped, and integers arrive as int32. In the last entry \x41 and \x6a
    // decode to A and j, so lower-case hex digits are accepted, and the # and = inside the quotes
    // are plain text, not a comment or a second separator.
    Entries expected{{"DigitDisplay", std::string("12:34")},
                     {"DigitPlaceHolders", std::int32_t{5}},
                     {"DigitColor", std::int32_t{-1}},
                     {"Escapes", std::string("Aj\t\"#=")}};
    EXPECT_EQ(bag.entries(), expected);
}

struct MalformedCase {
    const char* name;
    friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    // Counted from 1, with blank and comment lines included.
    int line;
};

class CtlhostPropertyBagMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(CtlhostPropertyBagMalformed, ThrowsNamingTheLine) {
    try {
        PropertyBag::fromText(GetParam().text);
        FAIL() << "accepted malformed text";
    } catch (const HostError& e) {
        EXPECT_EQ(e.number(), 380);
        EXPECT_NE(e.description().find("line " + std::to_string(GetParam().line) + ": "), std::string::npos)
            << e.description();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CtlhostPropertyBagMalformed,
    testing::Values(
        MalformedCase{"NoEquals", "Key 5", 1}, MalformedCase{"NoKey", "A = 1\n = 5", 2},
        MalformedCase{"KeyStartsWithDigit", "1Key = 2", 1}, MalformedCase{"KeyWithSpace", "My Key = 2", 1},
        MalformedCase{"NoValue", "\n\nKey =   ", 3}, MalformedCase{"UnterminatedText", "Key = \"abc", 1},
        MalformedCase{"BackslashAtEnd", "Key = \"abc\\", 1}, MalformedCase{"UnknownEscape", "Key = \"a\\q\"", 1},
        MalformedCase{"ShortHexEscape", "Key = \"a\\x4\"", 1}, MalformedCase{"BadHexEscape", "Key = \"\\xg0\"", 1},
        MalformedCase{"TextAfterQuote", "Key = \"a\" b", 1}, MalformedCase{"NumberWithLetters", "# c\nKey = 12x", 2},
        MalformedCase{"FractionNumber", "Key = 1.5", 1}, MalformedCase{"BareSign", "Key = -", 1},
        MalformedCase{"IntegerTooLarge", "Key = 2147483648", 1},
        MalformedCase{"DuplicateKeyAnyCase", "Key = 1\nA = 2\nKEY = 3", 3},
        MalformedCase{"LineNumbersCountBlankAndComment", "a = 1\n\n# c\nb", 4}),
    [](const auto& info) { return info.param.name; });

TEST(CtlhostPropertyBagText, RefusesToWriteAKeyItCouldNotReadBack) {
    PropertyBag bag;
    // set() takes the key as it is; the check comes in toText(), which refuses a key that
    // fromText() would reject because of the space.
    bag.set("bad key", std::int32_t{1});
    EXPECT_EQ(errorNumberOf([&] { bag.toText(); }), 380);
}

}  // namespace
