// The painted lamp: where its bezel, body and gleam land for the worked sizes,
// how small lamps degrade, and that a paint draws over the last without clearing.
#include <gtest/gtest.h>

#include "controls/lamp/lamp_paint.h"
#include "tests/controls/lamp/recording_site.h"

namespace lampctl {
namespace {

// Every check below that looks for untouched pixels relies on no lamp or system colour being equal
// to this value.
constexpr QRgb kMarker = qRgb(1, 2, 3);  // the surface before the lamp is painted

// Returns a fresh surface on each call, so a test can paint one copy and compare it with another
// that was prepared the same way.
ctlhost::Surface markedSurface(int w, int h) {
    ctlhost::Surface s(w, h);
    s.fill(kMarker);
    return s;
}

// Nothing of the lamp lands right of or below a control of w x h pixels.
::testing::AssertionResult untouchedOutside(const ctlhost::Surface& s, int w, int h) {
    // The surface must be larger than w x h. With equal sizes no pixel meets the condition below
    // and the check passes without looking at anything, which is why callers leave a margin.
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if ((x >= w || y >= h) && s.pixel(x, y) != kMarker)
                return ::testing::AssertionFailure() << "drawn outside the control at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// Here r is the radius of the inner bezel ring. The outer ring lies at r + 1 and the body ends at
// r - 1, so 45x45 with r = 20 has its bezel on 21 and 20 and its body up to 19.
struct PaintCase {
    int w, h;
    int cx, cy, r, gleamOuter, gleamInner;
};

void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.w << "x" << c.h; }

// The tuple pairs each size with a phase, so one body checks both the bright and the dark paint.
class PaintedSizes : public ::testing::TestWithParam<std::tuple<PaintCase, bool>> {};

// Coordinates come from the worked sizes, not from the geometry function.
TEST_P(PaintedSizes, PutEachPartWhereItBelongs) {
    const auto& [c, bright] = GetParam();
    const ctlhost::SystemColors colors = lamptest::testColors();
    // The fill is looked up rather than spelled out, because this test is about positions. The
    // colour values themselves are pinned in lamp_rules_test.cpp.
    const QRgb fill = lampFillColor(LED_Yellow, bright);
    const QRgb gleam = bright ? qRgb(255, 255, 255) : colors.buttonFace;
    ctlhost::Surface s = markedSurface(c.w + 6, c.h + 6);  // room to see a stray pixel
    paintLamp(s, lampGeometry(c.w, c.h), LED_Yellow, bright, colors);

    struct Expect {
        const char* part;
        int x, y;
        QRgb color;
    };
    // The gleam covers only the upper left part of its rings, so the mirrored points on the right
    // and below must show plain fill. At 45x45 the gleam top is (21, 5) and its opposite (21, 37)
    // is body. At 12x12 gleamInner is 1, so the point just inside it is the centre itself.
    const Expect expected[] = {
        {"body centre", c.cx, c.cy, fill},
        {"outer bezel top", c.cx, c.cy - c.r - 1, colors.buttonShadow},
        {"outer bezel left", c.cx - c.r - 1, c.cy, colors.buttonShadow},
        {"inner bezel top", c.cx, c.cy - c.r, colors.buttonShadow},
        {"outer bezel bottom", c.cx, c.cy + c.r + 1, colors.highlight3D},
        {"outer bezel right", c.cx + c.r + 1, c.cy, colors.highlight3D},
        {"inner bezel right", c.cx + c.r, c.cy, colors.highlight3D},
        {"gleam top", c.cx, c.cy - c.gleamOuter, gleam},
        {"gleam left", c.cx - c.gleamOuter, c.cy, gleam},
        {"gleam innermost left", c.cx - c.gleamInner, c.cy, gleam},
        {"inside the innermost gleam", c.cx - c.gleamInner + 1, c.cy, fill},
        {"body right, opposite the gleam", c.cx + c.gleamOuter, c.cy, fill},
        {"body bottom, opposite the gleam", c.cx, c.cy + c.gleamOuter, fill},
        {"body top edge, outside the gleam", c.cx, c.cy - c.r + 1, fill},
        {"corner, outside the bezel", 0, 0, kMarker},
    };
    // EXPECT rather than ASSERT lets one run report each misplaced part of a size, not just the
    // first.
    for (const Expect& e : expected)
        EXPECT_EQ(s.pixel(e.x, e.y), e.color) << c.w << "x" << c.h << (bright ? " bright " : " dark ") << e.part;
    EXPECT_TRUE(untouchedOutside(s, c.w, c.h));
}

// 25x17 is the case that is not square: the shorter side sets the radius, while the centre still
// follows each side, giving (11, 7).
INSTANTIATE_TEST_SUITE_P(
    WorkedSizes, PaintedSizes,
    ::testing::Combine(::testing::Values(PaintCase{45, 45, 21, 21, 20, 16, 12}, PaintCase{25, 25, 11, 11, 10, 7, 5},
                                         PaintCase{25, 17, 11, 7, 6, 4, 3}, PaintCase{28, 28, 13, 13, 12, 9, 7},
                                         PaintCase{12, 12, 5, 5, 4, 2, 1}),
                       ::testing::Bool()));

TEST(PaintedLamp, EveryGleamRingOfTheDesignSizeIsDrawnAndNoMore) {
    const ctlhost::SystemColors colors = lamptest::testColors();
    ctlhost::Surface s = markedSurface(45, 45);
    paintLamp(s, lampGeometry(45, 45), LED_Red, true, colors);
    // Walks from the body's left edge at radius 19 to the centre. Only x = 5 to 9, radii 16 down
    // to 12, may be white, so a missing ring and an extra one both fail. Radii 20 and 21 are bezel
    // and stay out of the loop.
    for (int x = 21 - 19; x <= 21; ++x) {
        const bool gleamRing = 21 - x >= 12 && 21 - x <= 16;
        EXPECT_EQ(s.pixel(x, 21), gleamRing ? qRgb(255, 255, 255) : qRgb(255, 0, 0)) << "radius " << 21 - x;
    }
}

// The diagonal offset is 15 because 21 times the cosine of 45 degrees is 14.85.
TEST(PaintedLamp, BezelDiagonalsOfTheDesignSize) {
    const ctlhost::SystemColors colors = lamptest::testColors();
    ctlhost::Surface s = markedSurface(45, 45);
    paintLamp(s, lampGeometry(45, 45), LED_Green, false, colors);
    // Ring 21 has pixels on its diagonals: 45 degrees is shadow, 225 degrees light.
    EXPECT_EQ(s.pixel(21 + 15, 21 - 15), colors.buttonShadow);
    // 135 degrees, the middle of the shadow half. The pixels at 45 and 225 degrees sit where the
    // two halves meet, so those two would show a swapped or shifted arc end first.
    EXPECT_EQ(s.pixel(21 - 15, 21 - 15), colors.buttonShadow);
    EXPECT_EQ(s.pixel(21 - 15, 21 + 15), colors.highlight3D);
    EXPECT_EQ(s.pixel(21 + 15, 21 + 15), colors.highlight3D);
}

// A new paint leaves nothing of the previous one inside the lamp and clears
// nothing outside it.
TEST(PaintedLamp, DrawsOverThePreviousPaintWithoutClearing) {
    const ctlhost::SystemColors colors = lamptest::testColors();
    const LampGeometry g = lampGeometry(45, 45);
    ctlhost::Surface twice = markedSurface(45, 45);
    // The bright phase goes first so that its fill differs from the dark one. A body pixel the
    // second paint missed would then make the two images differ.
    paintLamp(twice, g, LED_Blue, true, colors);
    twice.setPixel(1, 1, qRgb(9, 9, 9));
    paintLamp(twice, g, LED_Blue, false, colors);
    ctlhost::Surface once = markedSurface(45, 45);
    once.setPixel(1, 1, qRgb(9, 9, 9));
    paintLamp(once, g, LED_Blue, false, colors);
    EXPECT_EQ(twice.image(), once.image());
}

// Below 12 pixels the body stays down to one pixel; rings of radius 0 or less are left out.
TEST(PaintedLamp, SmallLampsKeepWhatStillFits) {
    const ctlhost::SystemColors colors = lamptest::testColors();
    const QRgb fill = lampFillColor(LED_Red, true);
    const QRgb white = qRgb(255, 255, 255);
    struct Expect {
        int size, x, y;
        QRgb color;
        const char* part;
    };
    // Expected radii by size: 10 has bezel 4 and 3, body 2, gleam 1; 8 has bezel 3 and 2, body 1;
    // 6 has bezel 2 and 1, body 0; 4 has only bezel ring 1. A body of radius 0 is still one pixel,
    // whereas a ring of radius 0 is dropped.
    const Expect expected[] = {
        {10, 4, 4, fill, "centre: the gleam ring of radius 0 is left out"},
        {10, 4, 3, white, "gleam ring 1, top"},
        {10, 3, 4, white, "gleam ring 1, left"},
        {8, 3, 3, fill, "centre"},
        {8, 3, 2, fill, "body ring 1 top: no gleam at this size"},
        {8, 3, 0, colors.buttonShadow, "bezel ring 3 top"},
        {6, 2, 2, fill, "body of one pixel"},
        {6, 2, 1, colors.buttonShadow, "bezel ring 1 top"},
        {6, 3, 2, colors.highlight3D, "bezel ring 1 right"},
        {6, 2, 0, colors.buttonShadow, "bezel ring 2 top"},
        {6, 4, 2, colors.highlight3D, "bezel ring 2 right"},
        {4, 1, 1, kMarker, "centre: no body, no bezel ring 0"},
        {4, 1, 0, colors.buttonShadow, "bezel ring 1 top"},
        {4, 2, 1, colors.highlight3D, "bezel ring 1 right"},
    };
    for (const Expect& e : expected) {
        ctlhost::Surface s = markedSurface(e.size, e.size);
        paintLamp(s, lampGeometry(e.size, e.size), LED_Red, true, colors);
        EXPECT_EQ(s.pixel(e.x, e.y), e.color) << e.size << "x" << e.size << " " << e.part;
    }
    // At 3x3 the outer bezel radius is already 0, and it shrinks further below that, so no ring or
    // body is left to draw.
    for (int size : {0, 1, 2, 3}) {
        // The surface stays 8x8 whatever the lamp size, so even a 0x0 lamp has pixels on which a
        // stray mark would show.
        ctlhost::Surface s = markedSurface(8, 8);
        paintLamp(s, lampGeometry(size, size), LED_Red, true, colors);
        EXPECT_EQ(s.image(), markedSurface(8, 8).image()) << size << "x" << size << " draws nothing";
    }
}

TEST(PaintedLamp, NeverDrawsOutsideTheControl) {
    const ctlhost::SystemColors colors = lamptest::testColors();
    for (int w = 0; w <= 40; ++w)
        for (int h = 0; h <= 40; ++h) {
            // 44 leaves at least four spare pixels to the right and below, even for the largest
            // control of 40x40.
            ctlhost::Surface s = markedSurface(44, 44);
            paintLamp(s, lampGeometry(w, h), LED_Green, true, colors);
            // ASSERT stops at the first bad size. The loops cover 1681 sizes, and one mistake
            // could otherwise report hundreds of them.
            ASSERT_TRUE(untouchedOutside(s, w, h)) << w << "x" << h;
        }
}

}  // namespace
}  // namespace lampctl
