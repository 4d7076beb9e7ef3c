// The readout control on a recording host: setter ranges, the notification and
// redraw after every assignment, self-sizing, persistence and access by name.
#include <gtest/gtest.h>

#include <functional>

#include "controls/segpanel/build_display_text.h"
#include "controls/segpanel/glyph_sheet.h"
#include "controls/segpanel/segpanel.h"
#include "ctlhost/host_error.h"
#include "tests/controls/host/host_error_of.h"
#include "recording_site.h"

namespace segpanel {
namespace {

using ctlhost::PropertyBag;
using ctlhost::PropValue;
using ctlhost::testing::errorNumberOf;
using testing::RecordingSite;
using Entries = std::vector<std::pair<std::string, PropValue>>;

// initProperties fills in the starting values and draws once onto whatever face the host supplies.
// Sizing waits for resize(), so the 100 by 50 face must survive until then.
TEST(SegPanelControl, NewInstanceDrawsWithoutSizingOrNotifying) {
    RecordingSite site(15, 100, 50);
    SegPanel panel(site);
    panel.initProperties();
    const SegPanelFields& f = panel.fields();
    EXPECT_EQ(f.DigitDisplay, "543");
    EXPECT_EQ(f.DigitSize, dgSmall);
    EXPECT_EQ(f.DigitColor, dgRed);
    EXPECT_EQ(f.DigitOutLine, kTrue);
    EXPECT_EQ(f.DigitPlaceHolders, 4);
    EXPECT_EQ(f.DigitJustify, dgRight);
    EXPECT_EQ(f.DigitFormat, dgGeneral);
    EXPECT_EQ(f.DigitError, kFalse);
    // Comparing the whole log rules out a size request or a "changed" entry as well as a second
    // redraw.
    EXPECT_EQ(site.log, std::vector<std::string>{"surfaceChanged"});
    EXPECT_EQ(site.sizePx(), QSize(100, 50)) << "the host's size stays until the first Resize";
    panel.resize();
    // Four small places of 13 pixels plus a one-pixel frame on both sides give 54; the height is
    // 21 + 2.
    EXPECT_EQ(site.sizePx(), QSize(54, 23));
}

// One assignment by name and the value expected back. PropValue is a variant, so the comparison
// covers the held type as well as the number: an int32 6 given to DigitPlaceHolders has to come
// back as an int16 6.
struct ClampCase {
    const char* name;
    const char* property;
    PropValue assigned;
    PropValue stored;
    // GoogleTest finds this friend by argument lookup and prints the case name instead of the raw
    // bytes of the struct.
    friend void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }
};

class SegPanelClamp : public ::testing::TestWithParam<ClampCase> {};

// Goes in through setProperty and out through property, so name lookup, type conversion and the
// setter's range check are all covered by one case.
TEST_P(SegPanelClamp, StoresTheValueBroughtIntoRange) {
    RecordingSite site;
    SegPanel panel(site);
    panel.initProperties();
    panel.setProperty(GetParam().property, GetParam().assigned);
    EXPECT_EQ(panel.property(GetParam().property), GetParam().stored);
}

// An enum value out of range goes to a fixed fallback, not to the nearest bound: size -1 becomes
// large although small is 0, and colour 5 becomes green although red is 2. DigitPlaceHolders has a
// floor of 1. Booleans are not normalised: a number such as 5 is kept, while the word true, in any
// case and with blanks around it, becomes -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegPanelClamp,
    ::testing::Values(ClampCase{"ColorFiveIsGreen", "DigitColor", std::int32_t{5}, std::int32_t{dgGreen}},
                      ClampCase{"ColorMinusOneIsGreen", "DigitColor", std::int32_t{-1}, std::int32_t{dgGreen}},
                      ClampCase{"ColorBlueKept", "DigitColor", std::int32_t{0}, std::int32_t{dgBlue}},
                      ClampCase{"ColorRedKept", "DigitColor", std::int32_t{2}, std::int32_t{dgRed}},
                      ClampCase{"SizeMinusOneIsLarge", "DigitSize", std::int32_t{-1}, std::int32_t{dgLarge}},
                      ClampCase{"SizeTwoIsLarge", "DigitSize", std::int32_t{2}, std::int32_t{dgLarge}},
                      ClampCase{"SizeSmallKept", "DigitSize", std::int32_t{0}, std::int32_t{dgSmall}},
                      ClampCase{"JustifySevenIsRight", "DigitJustify", std::int32_t{7}, std::int32_t{dgRight}},
                      ClampCase{"JustifyMinusOneIsRight", "DigitJustify", std::int32_t{-1}, std::int32_t{dgRight}},
                      ClampCase{"JustifyLeftKept", "DigitJustify", std::int32_t{0}, std::int32_t{dgLeft}},
                      ClampCase{"FormatNineIsGeneral", "DigitFormat", std::int32_t{9}, std::int32_t{dgGeneral}},
                      ClampCase{"FormatMinusOneIsGeneral", "DigitFormat", std::int32_t{-1}, std::int32_t{dgGeneral}},
                      ClampCase{"FormatBarsKept", "DigitFormat", std::int32_t{4}, std::int32_t{dgProgess}},
                      ClampCase{"PlacesZeroIsOne", "DigitPlaceHolders", std::int16_t{0}, std::int16_t{1}},
                      ClampCase{"PlacesMinusThreeIsOne", "DigitPlaceHolders", std::int16_t{-3}, std::int16_t{1}},
                      ClampCase{"PlacesOneKept", "DigitPlaceHolders", std::int16_t{1}, std::int16_t{1}},
                      ClampCase{"PlacesThirteenKept", "DigitPlaceHolders", std::int16_t{13}, std::int16_t{13}},
                      ClampCase{"OutLineFalseKept", "DigitOutLine", std::int16_t{0}, std::int16_t{0}},
                      ClampCase{"ErrorNonZeroKeptAsGiven", "DigitError", std::int32_t{5}, std::int16_t{5}},
                      ClampCase{"OutLineOneKept", "DigitOutLine", std::int16_t{1}, std::int16_t{1}},
                      ClampCase{"OutLineWordTrue", "DigitOutLine", std::string(" true "), std::int16_t{-1}},
                      ClampCase{"ErrorWordFalse", "DigitError", std::string("False"), std::int16_t{0}},
                      ClampCase{"ErrorNumberText", "DigitError", std::string("1"), std::int16_t{1}},
                      ClampCase{"DisplayKeptRaw", "DigitDisplay", std::string("-.-"), std::string("-.-")},
                      ClampCase{"DisplayFromNumber", "DigitDisplay", std::int32_t{-12}, std::string("-12")},
                      ClampCase{"Int16ForAnEnum", "DigitColor", std::int16_t{0}, std::int32_t{dgBlue}},
                      ClampCase{"Int32ForPlaces", "DigitPlaceHolders", std::int32_t{6}, std::int16_t{6}},
                      ClampCase{"NumberTextForAnEnum", "DigitFormat", std::string("3"), std::int32_t{dgDecimal}},
                      ClampCase{"NameInAnyCase", "digitcolor", std::int32_t{7}, std::int32_t{dgGreen}}),
    [](const auto& info) { return std::string(info.param.name); });

// The name does double duty: it is the test's suffix and the property name expected in the
// "changed" entry, so it must match the property exactly.
struct AssignCase {
    const char* name;
    // Assigns the value that the control already holds after reading an empty bag.
    std::function<void(SegPanel&)> assign;
    // True when the setter asks the host for a size before it redraws.
    bool sizes;
    friend void PrintTo(const AssignCase& c, std::ostream* os) { *os << c.name; }
};

class SegPanelAssign : public ::testing::TestWithParam<AssignCase> {};

// Assigning the value already held notifies and redraws all the same; the
// properties that can change the size (the colour too) size the control first.
TEST_P(SegPanelAssign, NotifiesWithItsNameAndRedrawsEvenWhenUnchanged) {
    RecordingSite site;
    SegPanel panel(site);
    ctlhost::PropertyBag none;
    // Reading an empty bag gives the defaults, with "1234" as text, and brings the control to its
    // own size. After initProperties the text would be "543" and the face still the host's size,
    // so the assignments below would not be repeats.
    panel.readProperties(none);
    for (int round = 0; round < 2; ++round) {
        site.log.clear();
        // A marker colour over the whole face shows whether the redraw really painted, which the
        // log alone cannot tell.
        site.surface().fill(qRgb(1, 2, 3));
        GetParam().assign(panel);
        std::vector<std::string> expected{"changed " + std::string(GetParam().name)};
        if (GetParam().sizes) {
            // 23 and 54 pixels at 15 twips each. The site logs a request before it checks whether
            // the size differs, so both entries appear although nothing changes.
            expected.push_back("height 345");
            expected.push_back("width 810");
        }
        expected.push_back("surfaceChanged");
        EXPECT_EQ(site.log, expected) << "assignment " << round + 1;
        // The top right corner must have lost the marker, so the drawing has to reach the last
        // column.
        EXPECT_NE(site.surface().pixel(site.sizePx().width() - 1, 0), qRgb(1, 2, 3)) << "face redrawn";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Properties, SegPanelAssign,
    ::testing::Values(AssignCase{"DigitDisplay", [](SegPanel& p) { p.setDigitDisplay("1234"); }, false},
                      AssignCase{"DigitSize", [](SegPanel& p) { p.setDigitSize(dgSmall); }, true},
                      AssignCase{"DigitPlaceHolders", [](SegPanel& p) { p.setDigitPlaceHolders(4); }, true},
                      AssignCase{"DigitOutLine", [](SegPanel& p) { p.setDigitOutLine(kTrue); }, true},
                      AssignCase{"DigitJustify", [](SegPanel& p) { p.setDigitJustify(dgRight); }, false},
                      AssignCase{"DigitColor", [](SegPanel& p) { p.setDigitColor(dgRed); }, true},
                      AssignCase{"DigitError", [](SegPanel& p) { p.setDigitError(kFalse); }, false},
                      AssignCase{"DigitFormat", [](SegPanel& p) { p.setDigitFormat(dgGeneral); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored values and the pixel size they must lead to, frame included when outline is non-zero. The
// values go into a property bag and so bypass the setters' range checks, which allows cases such
// as format 9 or size 5.
struct SizeCase {
    const char* name;
    std::int32_t size, format;
    std::int16_t places, outline;
    QSize px;
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class SegPanelSizing : public ::testing::TestWithParam<SizeCase> {};

// Loading from a bag must size the control and then draw once. The log is compared in full, so the
// height has to be requested before the width, and no property may be announced as changed.
TEST_P(SegPanelSizing, SizesItselfFromTheFormatHeightFirst) {
    const SizeCase& c = GetParam();
    PropertyBag bag;
    bag.set("DigitSize", c.size);
    bag.set("DigitFormat", c.format);
    bag.set("DigitPlaceHolders", c.places);
    bag.set("DigitOutLine", c.outline);
    RecordingSite site;
    SegPanel panel(site);
    panel.readProperties(bag);
    EXPECT_EQ(site.sizePx(), c.px);
    // The site is left at its default of 15 twips per pixel, so 41 by 23 pixels are requested as
    // height 345 and width 615.
    const std::vector<std::string> sizing{"height " + std::to_string(c.px.height() * 15),
                                          "width " + std::to_string(c.px.width() * 15), "surfaceChanged"};
    EXPECT_EQ(site.log, sizing);
}

// Without a frame the width is the places times 13 or 18, and a frame adds 2 each way. Decimal
// adds one 5-pixel cell: 5 * 18 + 5 + 2 = 97. The time formats fix their own layout: short time is
// 4 * 13 + 5 + 2 = 59, long time 6 * 18 + 2 * 5 + 2 = 120. Bars keep one width whatever the
// places. Format 9 is sized as general and size 5 as large.
INSTANTIATE_TEST_SUITE_P(Cases, SegPanelSizing,
                         ::testing::Values(SizeCase{"SmallThreeGeneral", dgSmall, dgGeneral, 3, kTrue, {41, 23}},
                                           SizeCase{"SmallFourDecimal", dgSmall, dgDecimal, 4, kTrue, {59, 23}},
                                           SizeCase{"LargeFiveDecimal", dgLarge, dgDecimal, 5, kTrue, {97, 29}},
                                           SizeCase{"LargeFourDecimal", dgLarge, dgDecimal, 4, kTrue, {79, 29}},
                                           SizeCase{"SmallBarsOnePlace", dgSmall, dgProgess, 1, kTrue, {163, 23}},
                                           SizeCase{"SmallBarsNinePlaces", dgSmall, dgProgess, 9, kTrue, {163, 23}},
                                           SizeCase{"ShortTimeIgnoresPlaces", dgSmall, dgShortTime, 9, kTrue, {59, 23}},
                                           SizeCase{"LongTimeIgnoresPlaces", dgLarge, dgLongTime, 1, kTrue, {120, 29}},
                                           SizeCase{"StoredFormatOutsideRange", dgSmall, 9, 3, kTrue, {41, 23}},
                                           SizeCase{"StoredSizeOutsideRangeIsLarge", 5, dgGeneral, 3, kTrue, {56, 29}},
                                           SizeCase{
                                               "NoFrameSmallThreeGeneral", dgSmall, dgGeneral, 3, kFalse, {39, 21}},
                                           SizeCase{"NoFrameSmallFourDecimal", dgSmall, dgDecimal, 4, kFalse, {57, 21}},
                                           SizeCase{"NoFrameLargeFiveDecimal", dgLarge, dgDecimal, 5, kFalse, {95, 27}},
                                           SizeCase{"NoFrameLargeFourDecimal", dgLarge, dgDecimal, 4, kFalse, {77, 27}},
                                           SizeCase{"NoFrameSmallBars", dgSmall, dgProgess, 4, kFalse, {161, 21}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pixel size must not depend on the host's scale; only the requested units do. For a height of
// 23 pixels the requests are 23, 276 and 345 units at factors 1, 12 and 15.
TEST(SegPanelSizing, UsesTheHostsUnitsPerPixel) {
    for (double factor : {1.0, 12.0, 15.0}) {
        RecordingSite site(factor);
        SegPanel panel(site);
        panel.readProperties(PropertyBag::fromText("DigitPlaceHolders = 3"));
        EXPECT_EQ(site.sizePx(), QSize(41, 23)) << factor;
        EXPECT_EQ(site.log[0], "height " + std::to_string(static_cast<int>(23 * factor)));
        EXPECT_EQ(site.log[1], "width " + std::to_string(static_cast<int>(41 * factor)));
    }
}

// The frame takes one pixel on every side, so turning it off takes the default 54 by 23 down to 52
// by 21. The setter has to size the control by itself, as no resize() is called here.
TEST(SegPanelSizing, FrameOffShrinksByTwoEachWay) {
    RecordingSite site;
    SegPanel panel(site);
    panel.readProperties(PropertyBag{});
    const QSize framed = site.sizePx();
    panel.setDigitOutLine(kFalse);
    EXPECT_EQ(site.sizePx(), framed - QSize(2, 2));
}

// A host that raises Resize from inside a size change (a visible window does)
// sees the nested pass size the control to the same size and stop.
TEST(SegPanelSizing, NestedResizeFromTheHostSettles) {
    RecordingSite site;
    SegPanel panel(site);
    // Has to be set before the first load, so that the very first size change already raises the
    // nested call.
    site.nestedResize = &panel;
    panel.readProperties(PropertyBag{});
    panel.setDigitFormat(dgProgess);
    EXPECT_EQ(site.sizePx(), QSize(163, 23));
    // The height change raises one nested pass, and the width change made inside that pass raises
    // a second. By then both dimensions match, the site sees no change, and the chain ends. The
    // site itself gives up at a depth of 10, so an endless chain would show here as a failed check
    // and not as a stack overflow.
    EXPECT_LE(site.deepestNesting, 2);
    // Resizing the surface directly skips the site's own setters, so nothing is raised or logged.
    // The call to resize() that follows plays the part of the host's event and must bring the bars
    // back to their fixed size.
    site.surface().resize(300, 100);  // the host asks for another size
    panel.resize();
    EXPECT_EQ(site.sizePx(), QSize(163, 23));
    EXPECT_EQ(site.log.back(), "surfaceChanged");
}

TEST(SegPanelControl, AmbientChangeRedrawsThenRepaintsAtOnce) {
    RecordingSite site;
    SegPanel panel(site);
    panel.initProperties();
    // Drops the redraw of initProperties, so the log holds the effect of the ambient change alone.
    site.log.clear();
    panel.ambientChanged("BackColor");
    // The order matters: the new picture must be on the face before the host is told to repaint at
    // once. No size is requested.
    EXPECT_EQ(site.log, (std::vector<std::string>{"surfaceChanged", "repaintNow"}));
}

TEST(SegPanelControl, ReadingTheTextGivesItAsAssigned) {
    RecordingSite site;
    SegPanel panel(site);
    panel.initProperties();
    panel.setDigitPlaceHolders(3);
    panel.setDigitDisplay("-.-");
    EXPECT_EQ(panel.property("DigitDisplay"), PropValue(std::string("-.-")));
    // The text to draw is built from the fields on demand, three characters for three places, and
    // differs from the stored text. Were it written back to the field, the property would no
    // longer read "-.-".
    EXPECT_EQ(BuildDisplayText(panel.fields()), std::string("\x01\x01-"));
}

// Refusals reach the caller as host errors with the classic Basic numbers: 438 for an unknown
// property, 6 for overflow, 13 for a type mismatch.
TEST(SegPanelControl, NamedAccessRefusesWhatItCannotTake) {
    RecordingSite site;
    SegPanel panel(site);
    panel.initProperties();
    EXPECT_EQ(errorNumberOf([&] { panel.setProperty("Caption", std::string("x")); }), 438);
    auto unknown = ctlhost::testing::hostErrorOf([&] { panel.property("Caption"); });
    // Stops the test here if nothing was thrown, because the next lines dereference the result.
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->number(), 438);
    EXPECT_EQ(unknown->description(), "Object doesn't support this property: Caption");
    // 40000 does not fit a 16-bit integer, whose largest value is 32767. It is refused during
    // conversion, before the setter could bring it into range.
    EXPECT_EQ(errorNumberOf([&] { panel.setProperty("DigitPlaceHolders", std::int32_t{40000}); }), 6);
    // Text is accepted for an enum when it is a number, such as "3", but the name of a colour is
    // not.
    EXPECT_EQ(errorNumberOf([&] { panel.setProperty("DigitColor", std::string("green")); }), 13);
    EXPECT_EQ(panel.fields().DigitPlaceHolders, 4) << "a refused value leaves the field alone";
}

// Each property reads back with the type the interface gives it.
TEST(SegPanelControl, PropertiesReadBackInTheirOwnTypes) {
    RecordingSite site;
    SegPanel panel(site);
    panel.initProperties();
    EXPECT_TRUE(std::holds_alternative<std::string>(panel.property("DigitDisplay")));
    // The two Booleans travel as 16-bit integers, as the place count does; the enums are 32-bit.
    for (const char* name : {"DigitPlaceHolders", "DigitOutLine", "DigitError"})
        EXPECT_TRUE(std::holds_alternative<std::int16_t>(panel.property(name))) << name;
    for (const char* name : {"DigitSize", "DigitJustify", "DigitColor", "DigitFormat"})
        EXPECT_TRUE(std::holds_alternative<std::int32_t>(panel.property(name))) << name;
}

TEST(SegPanelPersistence, NewInstanceSavesOnlyItsText) {
    RecordingSite site;
    SegPanel panel(site);
    panel.initProperties();
    PropertyBag bag;
    panel.writeProperties(bag);
    // A value equal to its load default is left out of the bag. The starting text "543" differs
    // from the load default "1234", so it is the one entry written.
    EXPECT_EQ(bag.entries(), (Entries{{"DigitDisplay", std::string("543")}}));
}

TEST(SegPanelPersistence, DefaultTextIsNotStoredAndReadsBack) {
    RecordingSite site;
    SegPanel panel(site);
    panel.initProperties();
    panel.setDigitDisplay("1234");
    PropertyBag bag;
    // An entry left from an earlier save. Writing must remove it, not just skip the default, or
    // the next load would bring "old" back.
    bag.set("DigitDisplay", std::string("old"));
    panel.writeProperties(bag);
    EXPECT_TRUE(bag.empty());
    SegPanel loaded(site);
    loaded.readProperties(bag);
    // With no entry in the bag, the text comes from the load default.
    EXPECT_EQ(loaded.fields().DigitDisplay, "1234");
}

TEST(SegPanelPersistence, BagWithPlacesAndColourOnly) {
    RecordingSite site;
    SegPanel panel(site);
    // Keys are matched without regard to case, and properties missing from the bag take their load
    // defaults, so the text is "1234" and not the "543" of a new instance.
    panel.readProperties(PropertyBag::fromText("DigitPlaceHolders = 3\ndigitcolor = 1\n"));
    const SegPanelFields& f = panel.fields();
    EXPECT_EQ(f.DigitSize, dgSmall);
    EXPECT_EQ(f.DigitOutLine, kTrue);
    EXPECT_EQ(f.DigitJustify, dgRight);
    EXPECT_EQ(f.DigitFormat, dgGeneral);
    EXPECT_EQ(f.DigitColor, dgGreen);
    EXPECT_EQ(f.DigitDisplay, "1234");
    EXPECT_EQ(f.DigitPlaceHolders, 3);
    EXPECT_EQ(f.DigitError, kFalse);
    EXPECT_EQ(site.sizePx(), QSize(41, 23));
    // Loading draws once at the end, not once for each property read.
    EXPECT_EQ(site.count("surfaceChanged"), 1);
    // rfind with position 0 looks at the start of the entry only, so the result is 0 exactly when
    // the entry begins with "changed".
    for (const std::string& entry : site.log) EXPECT_NE(entry.rfind("changed", 0), 0u) << "no change notifications";
}

// The eight values all differ from the load defaults; otherwise the entry would be missing from
// the bag. The setters are called in another order than the entries are expected in, so the saved
// order must come from writeProperties.
TEST(SegPanelPersistence, EveryPropertyRoundTripsInKeyOrder) {
    RecordingSite site;
    SegPanel panel(site);
    panel.initProperties();
    panel.setDigitDisplay("12:34");
    panel.setDigitPlaceHolders(6);
    panel.setDigitSize(dgLarge);
    panel.setDigitColor(dgBlue);
    panel.setDigitOutLine(kFalse);
    panel.setDigitJustify(dgLeft);
    panel.setDigitFormat(dgShortTime);
    panel.setDigitError(kTrue);
    PropertyBag bag;
    panel.writeProperties(bag);
    const Entries expected{{"DigitDisplay", std::string("12:34")}, {"DigitPlaceHolders", std::int16_t{6}},
                           {"DigitSize", std::int32_t{1}},         {"DigitColor", std::int32_t{0}},
                           {"DigitOutLine", std::int16_t{0}},      {"DigitJustify", std::int32_t{0}},
                           {"DigitFormat", std::int32_t{1}},       {"DigitError", std::int16_t{-1}}};
    EXPECT_EQ(bag.entries(), expected);

    RecordingSite otherSite;
    SegPanel loaded(otherSite);
    // Passing through text checks that quoting and number parsing keep the values, and a second
    // control makes sure nothing is left over from the first.
    loaded.readProperties(PropertyBag::fromText(bag.toText()));
    PropertyBag again;
    loaded.writeProperties(again);
    // Entries compare by type too, so the Booleans have to return to 16 bits after the trip
    // through text.
    EXPECT_EQ(again.entries(), expected);
}

// A Boolean set by name to 1 is neither True nor the default True of the outline: it is
// saved as 1 and comes back as 1, with the outline drawn as for any non-zero value.
TEST(SegPanelPersistence, BooleanSetToOneIsSavedAndReloadedAsOne) {
    RecordingSite site;
    SegPanel panel(site);
    panel.initProperties();
    panel.setProperty("DigitOutLine", std::int16_t{1});
    panel.setProperty("DigitError", std::int32_t{1});
    PropertyBag bag;
    panel.writeProperties(bag);
    // True is -1, so 1 is not equal to the default and must be written. A comparison by truth
    // value would drop it, and it would reload as -1.
    EXPECT_TRUE(bag.contains("DigitOutLine"));
    RecordingSite otherSite;
    SegPanel loaded(otherSite);
    loaded.readProperties(PropertyBag::fromText(bag.toText()));
    EXPECT_EQ(loaded.property("DigitOutLine"), PropValue(std::int16_t{1}));
    EXPECT_EQ(loaded.property("DigitError"), PropValue(std::int16_t{1}));
    // Both controls are framed, 54 by 23, since any non-zero outline draws the frame.
    EXPECT_EQ(otherSite.sizePx(), site.sizePx());
}

// A bag in its text form and a check on the loaded fields. The check looks at the raw fields
// because a stored value is expected to stay unchanged even where drawing has to treat it as
// something else.
struct StoredCase {
    const char* name;
    const char* bag;
    std::function<bool(const SegPanelFields&)> kept;
    friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
};

class SegPanelStored : public ::testing::TestWithParam<StoredCase> {};

// Stored values outside the setters' ranges load as they are and draw safely.
TEST_P(SegPanelStored, LoadsUnchangedAndDraws) {
    RecordingSite site;
    SegPanel panel(site);
    panel.readProperties(PropertyBag::fromText(GetParam().bag));
    EXPECT_TRUE(GetParam().kept(panel.fields()));
    EXPECT_EQ(site.count("surfaceChanged"), 1);
    // The text mixes minus signs, digits, a colon, a point and a bar, so the redraw meets
    // different kinds of character while the odd value is still in its field.
    panel.setDigitDisplay("-88:88.8|");
    EXPECT_EQ(site.count("surfaceChanged"), 2);
}

// The contrast with the setters is the point: assigning colour 3 would store green, while a stored
// 3 stays 3. The negative place count comes with format 3, decimal, so that format is laid out
// without a usable count too. A Boolean stored as the word "True" is converted, giving -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegPanelStored,
    ::testing::Values(
        StoredCase{"ColourThree", "DigitColor = 3", [](const SegPanelFields& f) { return f.DigitColor == 3; }},
        StoredCase{"ColourNegative", "DigitColor = -1", [](const SegPanelFields& f) { return f.DigitColor == -1; }},
        StoredCase{"ColourHuge", "DigitColor = 2147483647",
                   [](const SegPanelFields& f) { return f.DigitColor == 2147483647; }},
        StoredCase{"PlacesZero", "DigitPlaceHolders = 0",
                   [](const SegPanelFields& f) { return f.DigitPlaceHolders == 0; }},
        StoredCase{"PlacesNegative", "DigitPlaceHolders = -5\nDigitFormat = 3",
                   [](const SegPanelFields& f) { return f.DigitPlaceHolders == -5; }},
        StoredCase{"SizeSeven", "DigitSize = 7", [](const SegPanelFields& f) { return f.DigitSize == 7; }},
        StoredCase{"FormatNine", "DigitFormat = 9", [](const SegPanelFields& f) { return f.DigitFormat == 9; }},
        StoredCase{"JustifyFive", "DigitJustify = 5", [](const SegPanelFields& f) { return f.DigitJustify == 5; }},
        StoredCase{"OutLineFiveKept", "DigitOutLine = 5", [](const SegPanelFields& f) { return f.DigitOutLine == 5; }},
        StoredCase{"ErrorWordTrue", "DigitError = \"True\"",
                   [](const SegPanelFields& f) { return f.DigitError == kTrue; }}),
    [](const auto& info) { return std::string(info.param.name); });

// DigitDisplay = "9" is readable and stands first, yet it must not take effect when the place
// count after it overflows. This holds as long as readProperties converts the whole bag before it
// changes a field.
TEST(SegPanelPersistence, UnreadableStoredValueLeavesTheControlAsItWas) {
    RecordingSite site;
    SegPanel panel(site);
    panel.initProperties();
    EXPECT_EQ(errorNumberOf([&] {
                  panel.readProperties(PropertyBag::fromText("DigitDisplay = \"9\"\nDigitPlaceHolders = 40000"));
              }),
              6);
    EXPECT_EQ(panel.fields().DigitDisplay, "543");
}

// A redraw copies out of the one shared sheet onto the existing face: no image
// is made, and every readout uses the same sheet.
TEST(SegPanelControl, RedrawReusesTheFaceAndTheSharedSheet) {
    RecordingSite siteA, siteB;
    SegPanel a(siteA), b(siteB);
    a.readProperties(PropertyBag{});
    b.readProperties(PropertyBag{});
    // constBits() gives the address of the pixel data without making the image copy it, so equal
    // addresses before and after mean the same buffer is still in use.
    const uchar* faceBits = siteA.surface().image().constBits();
    const uchar* sheetBits = picDigits().image().constBits();
    // None of these assignments changes the size of a face. That matters because a real resize may
    // move the buffer and would make the address check below meaningless.
    for (const char* text : {"1", "-2.5", "88:88", "|||"}) a.setDigitDisplay(text);
    a.setDigitColor(dgBlue);
    b.setDigitSize(dgSmall);
    EXPECT_EQ(siteA.surface().image().constBits(), faceBits);
    EXPECT_EQ(picDigits().image().constBits(), sheetBits);
}

}  // namespace
}  // namespace segpanel
