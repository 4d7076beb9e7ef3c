// The lamp's pure rules: range scaling with its rounding and errors, the geometry
// of the worked sizes, the colour table and the property names.
#include <gtest/gtest.h>

#include "controls/lamp/lamp_colors.h"
#include "controls/lamp/lamp_geometry.h"
#include "controls/lamp/led_properties.h"
#include "controls/lamp/map_range.h"
#include "ctlhost/host_error.h"

namespace lampctl {
namespace {

// The order follows MapRange's parameters, which pair each source end with its target: fromLow
// goes to toLow, then fromHigh to toHigh. {12, 5, 2, 19, 4} therefore maps 5..19 onto 2..4, not
// 5..2 onto 19..4.
struct MapCase {
    std::int32_t x, fromLow, toLow, fromHigh, toHigh;
    std::int32_t expected;
};

// Regroups the values into source and target range, so a failure message reads more easily than
// the parameter order.
void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.x << " of " << c.fromLow << ".." << c.fromHigh << " onto " << c.toLow << ".." << c.toHigh;
}

class MapRangeCases : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapRangeCases, ScaleAndRoundHalfToEven) {
    const MapCase& c = GetParam();
    EXPECT_EQ(MapRange(c.x, c.fromLow, c.toLow, c.fromHigh, c.toHigh), c.expected);
}

// The expected values follow toLow + (x - fromLow) * (toHigh - toLow) / (fromHigh - fromLow). For
// 12 on 5..19 onto 1..4 that is 1 + 7 * 3 / 14 = 2.5, which rounds to 2. Inputs outside the source
// range are extrapolated, not clamped: 26 gives 6 and 2 gives 0, and small lamps depend on this.
INSTANTIATE_TEST_SUITE_P(GleamScales, MapRangeCases,
                         ::testing::Values(MapCase{5, 5, 2, 19, 4, 2},  // the ends of the range map onto the ends
                                           MapCase{19, 5, 2, 19, 4, 4}, MapCase{12, 5, 2, 19, 4, 3},  // exactly 3.0
                                           MapCase{12, 5, 1, 19, 4, 2},      // 2.5: the tie goes to the even 2
                                           MapCase{26, 5, 1, 19, 4, 6},      // 5.5: the tie goes to the even 6
                                           MapCase{20, 5, 2, 19, 4, 4},      // 4.14
                                           MapCase{20, 5, 1, 19, 4, 4},      // 4.21
                                           MapCase{10, 5, 2, 19, 4, 3},      // 2.71
                                           MapCase{4, 5, 1, 19, 4, 1},       // 0.79 below the range
                                           MapCase{2, 5, 1, 19, 4, 0},       // 0.36
                                           MapCase{1, 0, 0, 2, -1, 0},       // -0.5 goes to 0, not -1
                                           MapCase{3, 0, 0, 2, -1, -2},      // -1.5 goes to -2
                                           MapCase{7, 0, 0, 2, 1, 4},        // 3.5 goes to 4
                                           MapCase{4, 10, 0, 0, 100, 60}));  // a falling source range

TEST(MapRange, ProductBeyond32BitsOverflows) {
    try {
        MapRange(46341, 0, 0, 1, 46341);  // 46341 squared is just past 2^31
        // FAIL returns from the test, so a missing error cannot slip through to the checks further
        // down.
        FAIL() << "no error";
    } catch (const ctlhost::HostError& e) {
        EXPECT_EQ(e.number(), 6);
        EXPECT_EQ(e.description(), "Overflow");
    }
    // The division by 46340 would bring the result back into range in any case. What matters is
    // that the product, 2147395600, is formed first and stays below 2^31.
    EXPECT_EQ(MapRange(46340, 0, 0, 46340, 46340), 46340);  // 46340 squared still fits
}

TEST(MapRange, EmptySourceRangeIsADivisionByZero) {
    try {
        // Both source ends are 5, so the divisor is 0 while the product, -2 * 10, is not.
        MapRange(3, 5, 0, 5, 10);
        FAIL() << "no error";
    } catch (const ctlhost::HostError& e) {
        EXPECT_EQ(e.number(), 11);
    }
}

// The last five columns follow from the geometry: outer bezel r + 1, inner bezel r, body r - 1,
// outer gleam r - off, inner gleam r - off - th. For 45x45 that gives 21, 20, 19, 16 and 12.
// Change them together with the fields.
struct GeometryCase {
    int w, h;
    LampGeometry expected;  // cx, cy, r, off, th
    int bezelOuter, bezelInner, body, gleamOuter, gleamInner;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.w << "x" << c.h; }

class LampSizes : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(LampSizes, PlaceTheRingsOfTheLargestLampThatFits) {
    const GeometryCase& c = GetParam();
    const LampGeometry g = lampGeometry(c.w, c.h);
    // The message spells out the fields so that a mismatch shows which of the five is wrong.
    EXPECT_EQ(g, c.expected) << "centre " << g.cx << "," << g.cy << " r " << g.radius << " off " << g.gleamOffset
                             << " th " << g.gleamThickness;
    // The ring radii are checked apart from the fields, since correct fields do not prove that the
    // methods combine them correctly.
    EXPECT_EQ(g.outerBezelRadius(), c.bezelOuter);
    EXPECT_EQ(g.innerBezelRadius(), c.bezelInner);
    EXPECT_EQ(g.bodyRadius(), c.body);
    EXPECT_EQ(g.gleamOuterRadius(), c.gleamOuter);
    EXPECT_EQ(g.gleamInnerRadius(), c.gleamInner);
}

// In each row the radius is half the shorter side, rounded down, minus 2. For 28x28 that is 12;
// the thickness of 2.5 rounds to the even 2, and the gleam spans 12 - 3 = 9 down to 9 - 2 = 7. In
// the smallest rows radii go negative and are kept that way, while the centre stays at 0; the
// painter is what leaves such rings out.
INSTANTIATE_TEST_SUITE_P(
    WorkedSizes, LampSizes,
    ::testing::Values(GeometryCase{45, 45, {21, 21, 20, 4, 4}, 21, 20, 19, 16, 12},  // the design size
                      GeometryCase{25, 25, {11, 11, 10, 3, 2}, 11, 10, 9, 7, 5},
                      GeometryCase{25, 17, {11, 7, 6, 2, 1}, 7, 6, 5, 4, 3},
                      GeometryCase{17, 25, {7, 11, 6, 2, 1}, 7, 6, 5, 4, 3},
                      GeometryCase{28, 28, {13, 13, 12, 3, 2}, 13, 12, 11, 9, 7},  // th 2.5 -> 2
                      GeometryCase{12, 12, {5, 5, 4, 2, 1}, 5, 4, 3, 2, 1},
                      GeometryCase{46, 46, {22, 22, 21, 4, 4}, 22, 21, 20, 17, 13},
                      GeometryCase{10, 10, {4, 4, 3, 2, 1}, 4, 3, 2, 1, 0},
                      GeometryCase{6, 6, {2, 2, 1, 1, 0}, 2, 1, 0, 0, 0},
                      GeometryCase{3, 3, {0, 0, -1, 1, 0}, 0, -1, -2, -2, -2},
                      GeometryCase{1, 1, {0, 0, -2, 1, 0}, -1, -2, -3, -3, -3},
                      GeometryCase{0, 0, {0, 0, -2, 1, 0}, -1, -2, -3, -3, -3}));

// The colour is a plain integer so that the table can also list values that are not among the
// named colours.
struct ColorCase {
    std::int32_t color;
    QRgb bright;
    QRgb dark;
};

void PrintTo(const ColorCase& c, std::ostream* os) { *os << "colour " << c.color; }

class LampColors : public ::testing::TestWithParam<ColorCase> {};

TEST_P(LampColors, FillByColourAndPhase) {
    const auto color = static_cast<LEDColorSelection>(GetParam().color);
    EXPECT_EQ(lampFillColor(color, true), GetParam().bright);
    EXPECT_EQ(lampFillColor(color, false), GetParam().dark);
}

// Dark shades are not one fixed fraction of the bright ones: red drops to 82, yellow to 132, and
// blue changes its mix. Each pair is therefore listed in full. The unnamed values lie on both
// sides of the named range.
INSTANTIATE_TEST_SUITE_P(Table, LampColors,
                         ::testing::Values(ColorCase{LED_Red, qRgb(255, 0, 0), qRgb(82, 0, 0)},
                                           ColorCase{LED_Green, qRgb(0, 255, 0), qRgb(0, 82, 0)},
                                           ColorCase{LED_Yellow, qRgb(255, 255, 0), qRgb(132, 132, 0)},
                                           ColorCase{LED_Blue, qRgb(133, 25, 255), qRgb(0, 2, 139)},
                                           // anything else paints green
                                           ColorCase{7, qRgb(0, 255, 0), qRgb(0, 82, 0)},
                                           ColorCase{4, qRgb(0, 255, 0), qRgb(0, 82, 0)},
                                           ColorCase{-1, qRgb(0, 255, 0), qRgb(0, 82, 0)}));

TEST(LampColors, GleamIsWhiteWhenLitAndButtonFaceWhenDark) {
    ctlhost::SystemColors colors;
    // An arbitrary colour shows that the dark gleam is taken from the colours passed in and is not
    // a built-in grey.
    colors.buttonFace = qRgb(12, 34, 56);
    EXPECT_EQ(lampGleamColor(true, colors), qRgb(255, 255, 255));
    EXPECT_EQ(lampGleamColor(false, colors), qRgb(12, 34, 56));
}

TEST(LedProperties, NamesMatchWithoutRegardToCase) {
    EXPECT_EQ(ledPropertyNamed("State"), LedProperty::State);
    EXPECT_EQ(ledPropertyNamed("blink"), LedProperty::Blink);
    EXPECT_EQ(ledPropertyNamed("INTERVAL"), LedProperty::Interval);
    EXPECT_EQ(ledPropertyNamed("cOLOR"), LedProperty::Color);
}

TEST(LedProperties, UnknownNameIsError438NamingIt) {
    // A near miss, a valid name with one letter too many and an empty name must all fail, so
    // matching covers the whole name. LitPhase is a field of the control but not a property, and
    // must stay unreachable by name.
    for (const char* name : {"Colour", "States", "", "LitPhase"}) {
        try {
            ledPropertyNamed(name);
            // Leaves the whole test, so the names after the first one wrongly accepted are not
            // tried.
            FAIL() << name;
        } catch (const ctlhost::HostError& e) {
            EXPECT_EQ(e.number(), 438);
            // The name is appended exactly as given; for the empty name the text ends after the
            // colon and space.
            EXPECT_EQ(e.description(), std::string("Object doesn't support this property: ") + name);
        }
    }
}

}  // namespace
}  // namespace lampctl
