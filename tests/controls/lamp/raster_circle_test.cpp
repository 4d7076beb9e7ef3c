// Pixel rules of the lamp's circles and arcs: the midpoint circle against its
// closed form, its shape, and which pixels an arc keeps at its ends.
#include "controls/host/src/raster_circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace ctlhost::raster {
namespace {

using PixelSet = std::set<CircleOffset>;

// A set hides repeats and order, so comparisons through it check only which pixels are present.
// Repeats are caught separately by comparing the set's size with the vector's.
PixelSet asSet(const std::vector<CircleOffset>& v) { return {v.begin(), v.end()}; }

// Closed form of the midpoint circle: in each column of the octant from 12 o'clock
// to 1:30 it lights the row nearest the true circle (there are no ties between
// whole pixels), mirrored eight ways.
PixelSet nearestRowReference(int r) {
    PixelSet s;
    for (int x = 0;; ++x) {
        // For radius 3 the columns x = 0, 1, 2 give sqrt(9), sqrt(8) and sqrt(5), which round to
        // rows 3, 3 and 2.
        const int y = static_cast<int>(std::lround(std::sqrt(double(r) * r - double(x) * x)));
        // The test comes before the inserts and lets x == y through, so a pixel exactly on the
        // diagonal is kept, such as (2, 2) at radius 3. At x = 3 the row is 0 and the loop ends.
        if (x > y) break;
        // Swapping x and y gives the neighbouring octant and the two signs give the rest. Axis and
        // diagonal pixels come up more than once here, and the set absorbs them.
        for (auto [a, b] : {std::pair{x, y}, std::pair{y, x}})
            for (int sa : {-1, 1})
                for (int sb : {-1, 1}) s.insert({sa * a, sb * b});
    }
    return s;
}

TEST(CircleOffsets, MatchesTheNearestRowOfTheTrueCircle) {
    for (int r = 0; r <= 80; ++r) EXPECT_EQ(asSet(circleOffsets(r)), nearestRowReference(r)) << "radius " << r;
}

// is_sorted accepts equal neighbours, so sorted order alone would let a pixel listed twice pass.
// The size comparison closes that gap.
TEST(CircleOffsets, ListsEachPixelOnceInRowOrder) {
    for (int r : {0, 1, 3, 15, 21, 42}) {
        const auto v = circleOffsets(r);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << "radius " << r;
        EXPECT_EQ(asSet(v).size(), v.size()) << "radius " << r;
    }
}

struct SmallCircle {
    int radius;
    // Offsets from the centre, with dy growing downwards. The order they are written in does not
    // matter.
    PixelSet pixels;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of SmallCircle.
// A failure then names the radius instead of dumping the pixels.
void PrintTo(const SmallCircle& c, std::ostream* os) { *os << "radius " << c.radius; }

class SmallCircles : public ::testing::TestWithParam<SmallCircle> {};

TEST_P(SmallCircles, HaveTheseExactPixels) { EXPECT_EQ(asSet(circleOffsets(GetParam().radius)), GetParam().pixels); }

// A negative radius gives no pixels and radius 0 gives the centre alone. Radius 2 has 12 pixels
// and leaves out the corner (2, 2), which is 2.83 from the centre.
INSTANTIATE_TEST_SUITE_P(
    ByRadius, SmallCircles,
    ::testing::Values(
        SmallCircle{-1, {}}, SmallCircle{0, {{0, 0}}}, SmallCircle{1, {{0, -1}, {-1, 0}, {1, 0}, {0, 1}}},
        SmallCircle{
            2,
            {{-1, -2}, {0, -2}, {1, -2}, {-2, -1}, {2, -1}, {-2, 0}, {2, 0}, {-2, 1}, {2, 1}, {-1, 2}, {0, 2}, {1, 2}}},
        SmallCircle{3,
                    {{-1, -3},
                     {0, -3},
                     {1, -3},
                     {-2, -2},
                     {2, -2},
                     {-3, -1},
                     {3, -1},
                     {-3, 0},
                     {3, 0},
                     {-3, 1},
                     {3, 1},
                     {-2, 2},
                     {2, 2},
                     {-1, 3},
                     {0, 3},
                     {1, 3}}}));

// Shape of every ring up to the largest lamp on the station's panels and beyond.
TEST(CircleOffsets, AreSymmetricCloseToTheRadiusAndClosed) {
    // Starts at 1 because the single pixel of radius 0 has no neighbours and would fail the gap
    // check below.
    for (int r = 1; r <= 80; ++r) {
        const PixelSet s = asSet(circleOffsets(r));
        for (const auto& [dx, dy] : s) {
            // These three mirrors are enough for all eight: each pixel of the set is checked, so a
            // mirror image gets its own mirrors checked in turn.
            for (CircleOffset mirror : {CircleOffset{-dx, dy}, CircleOffset{dx, -dy}, CircleOffset{dy, dx}})
                EXPECT_TRUE(s.count(mirror)) << "radius " << r << " pixel " << dx << "," << dy;
            // Half a pixel is the most that rounding to the nearest row can be off. Radius 3 has
            // (2, 2) at distance 2.83 and (1, 3) at 3.16.
            EXPECT_LE(std::abs(std::hypot(dx, dy) - r), 0.5) << "radius " << r << " pixel " << dx << "," << dy;
            int neighbours = 0;
            for (int ox = -1; ox <= 1; ++ox)
                for (int oy = -1; oy <= 1; ++oy)
                    if ((ox || oy) && s.count({dx + ox, dy + oy})) ++neighbours;
            // Diagonal contact counts. In a closed ring each pixel has one neighbour on either
            // side, while a loose end would have at most one. Radius 1 meets the bound exactly, as
            // (0, -1) touches only (-1, 0) and (1, 0).
            EXPECT_GE(neighbours, 2) << "gap at radius " << r << " pixel " << dx << "," << dy;
        }
        // The four compass points always belong to the ring.
        for (CircleOffset p : {CircleOffset{r, 0}, CircleOffset{0, -r}, CircleOffset{-r, 0}, CircleOffset{0, r}})
            EXPECT_TRUE(s.count(p)) << "radius " << r;
    }
}

// Entry i belongs to row dy = i - r and holds the largest dx on the ring in that row, so there are
// 2r + 1 entries. A negative radius gives an empty vector.
TEST(RowHalfWidths, SpanTheOutlineOfEachRow) {
    EXPECT_EQ(rowHalfWidths(-1), std::vector<int>{});
    EXPECT_EQ(rowHalfWidths(0), std::vector<int>{0});
    EXPECT_EQ(rowHalfWidths(1), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(rowHalfWidths(2), (std::vector<int>{1, 2, 2, 2, 1}));
    EXPECT_EQ(rowHalfWidths(3), (std::vector<int>{1, 2, 3, 3, 3, 2, 1}));
}

struct AngleCase {
    int dx;
    // Screen rows grow downwards, so a negative dy lies above the centre and (0, -5) is 90
    // degrees.
    int dy;
    double degrees;
};

void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.dx << "," << c.dy; }

class ScreenAngles : public ::testing::TestWithParam<AngleCase> {};

TEST_P(ScreenAngles, RunCounterClockwiseFromThreeOClock) {
    EXPECT_DOUBLE_EQ(screenAngleDeg(GetParam().dx, GetParam().dy), GetParam().degrees);
}

// The last case is a pixel of the radius 42 ring that falls between 44 and 45 degrees, where the
// bezel's two arcs leave a gap.
INSTANTIATE_TEST_SUITE_P(Compass, ScreenAngles,
                         ::testing::Values(AngleCase{5, 0, 0}, AngleCase{0, -5, 90}, AngleCase{-5, 0, 180},
                                           AngleCase{0, 5, 270}, AngleCase{3, -3, 45}, AngleCase{-3, -3, 135},
                                           AngleCase{-3, 3, 225}, AngleCase{3, 3, 315},
                                           AngleCase{30, -29, 44.028978068920836}));

// Compared with plain equality, not the few units of rounding that EXPECT_DOUBLE_EQ allows. Arcs
// start and end on 45 and 225, so a diagonal that came out a hair below 45 could fall off the arc
// that starts there.
TEST(ScreenAngles, DiagonalsAreExactWholeDegrees) {
    for (int k = 1; k <= 2000; ++k) {
        ASSERT_EQ(screenAngleDeg(k, -k), 45.0) << k;
        ASSERT_EQ(screenAngleDeg(-k, -k), 135.0) << k;
        ASSERT_EQ(screenAngleDeg(-k, k), 225.0) << k;
        ASSERT_EQ(screenAngleDeg(k, k), 315.0) << k;
    }
}

struct ArcCase {
    double angle;
    double start;
    // May be smaller than start; the arc then runs on through 0, as 225 to 44 does.
    double end;
    bool inside;
};

void PrintTo(const ArcCase& c, std::ostream* os) { *os << c.angle << " on " << c.start << ".." << c.end; }

class ArcMembership : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcMembership, KeepsAnglesFromStartCounterClockwiseToEnd) {
    const ArcCase& c = GetParam();
    EXPECT_EQ(arcContains(c.angle, c.start, c.end), c.inside) << c.angle << " on " << c.start << ".." << c.end;
}

// Ends are taken modulo a turn: -30 to 30 holds 340, and 450 to 540 is the same arc as 90 to 180.
// Ends a full 360 apart keep the whole ring, while equal ends keep just that one angle.
INSTANTIATE_TEST_SUITE_P(BezelAndGleam, ArcMembership,
                         ::testing::Values(
                             // the bezel's shadow, upper left, both ends included
                             ArcCase{45, 45, 225, true}, ArcCase{225, 45, 225, true}, ArcCase{135, 45, 225, true},
                             ArcCase{44, 45, 225, false}, ArcCase{44.029, 45, 225, false},
                             ArcCase{225.5, 45, 225, false}, ArcCase{315, 45, 225, false},
                             // the bezel's light runs through 0 and stops at 44, one degree short of the shadow
                             ArcCase{225, 225, 44, true}, ArcCase{270, 225, 44, true}, ArcCase{0, 225, 44, true},
                             ArcCase{359.5, 225, 44, true}, ArcCase{44, 225, 44, true}, ArcCase{44.029, 225, 44, false},
                             ArcCase{45, 225, 44, false}, ArcCase{224, 225, 44, false}, ArcCase{135, 225, 44, false},
                             // the gleam's quarter
                             ArcCase{90, 90, 180, true}, ArcCase{180, 90, 180, true}, ArcCase{89.9, 90, 180, false},
                             ArcCase{180.1, 90, 180, false},
                             // ends given outside 0..360, and whole turns
                             ArcCase{10, -30, 30, true}, ArcCase{340, -30, 30, true}, ArcCase{300, -30, 30, false},
                             ArcCase{100, 450, 540, true}, ArcCase{200, 0, 360, true}, ArcCase{200, 30, 30, false},
                             ArcCase{30, 30, 30, true}));

}  // namespace
}  // namespace ctlhost::raster
