// The surface's circles and arcs as they land in its pixels: placement around the
// centre, clipping at the edges, the solid fill, and the arc ends the bezel uses.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "controls/host/src/raster_circle.h"
#include "ctlhost/surface.h"

namespace ctlhost {
namespace {

constexpr QRgb kBack = qRgb(0, 0, 0);
// Ink, shadow and light differ from the background and from each other, so a pixel's colour tells
// which call wrote it last.
constexpr QRgb kInk = qRgb(255, 0, 255);
constexpr QRgb kShadow = qRgb(90, 80, 70);
constexpr QRgb kLight = qRgb(250, 245, 240);
// Odd, so that (50, 50) is the exact middle with 50 pixels on each side. A ring of radius 50 just
// reaches the outermost rows and columns.
constexpr int kSize = 101;
const QPoint kMiddle(50, 50);

using Pixels = std::set<std::pair<int, int>>;

// Filled explicitly so that pixelsNot(s, kBack) starts out empty and later holds only what a test
// has drawn.
Surface blank(int w = kSize, int h = kSize) {
    Surface s(w, h);
    s.fill(kBack);
    return s;
}

// Scans the whole surface, so a stray pixel far from the shape makes a comparison fail just as a
// missing one does.
Pixels pixelsNot(const Surface& s, QRgb background) {
    Pixels p;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.pixel(x, y) != background) p.insert({x, y});
    return p;
}

// Builds the expected ring from the same offsets that raster_circle_test.cpp checks against the
// closed form. Tests using it therefore check placement, clipping and angles, not the shape of the
// circle itself.
Pixels ringAt(QPoint c, int r, int w = kSize, int h = kSize) {
    Pixels p;
    for (const raster::CircleOffset& o : raster::circleOffsets(r)) {
        const int x = c.x() + o.dx, y = c.y() + o.dy;
        // Offsets that land outside the surface are dropped one by one, which is the clipping
        // expected of drawCircle.
        if (x >= 0 && y >= 0 && x < w && y < h) p.insert({x, y});
    }
    return p;
}

TEST(SurfaceCircle, LightsTheRingAroundTheCentreInItsColour) {
    for (int r : {0, 1, 2, 3, 7, 21, 40, 50}) {
        Surface s = blank();
        s.drawCircle(kMiddle, r, kInk);
        EXPECT_EQ(pixelsNot(s, kBack), ringAt(kMiddle, r)) << "radius " << r;
        // The set comparison only proves that these pixels differ from the background, so their
        // colour needs a check of its own.
        for (auto [x, y] : pixelsNot(s, kBack)) ASSERT_EQ(s.pixel(x, y), kInk);
    }
}

TEST(SurfaceCircle, NegativeRadiusDrawsNothing) {
    for (int r : {-1, -7}) {
        Surface s = blank();
        s.drawCircle(kMiddle, r, kInk);
        s.drawFilledCircle(kMiddle, r, kInk);
        s.drawArc(kMiddle, r, 0, 360, kInk);
        EXPECT_TRUE(pixelsNot(s, kBack).empty()) << "radius " << r;
    }
}

// The centres lie in a corner, past each edge and far away. With radius 8, the centre (15, -8)
// reaches only row 0 and (15, 27) only the last row, 19. The two at 1000 must leave the surface
// untouched.
TEST(SurfaceCircle, IsClippedAtEveryEdge) {
    const int w = 30, h = 20;
    for (QPoint c : {QPoint(0, 0), QPoint(-3, 5), QPoint(29, 19), QPoint(35, 10), QPoint(15, -8), QPoint(15, 27),
                     QPoint(-1000, -1000), QPoint(1000, 1000)}) {
        Surface s = blank(w, h);
        s.drawCircle(c, 8, kInk);
        EXPECT_EQ(pixelsNot(s, kBack), ringAt(c, 8, w, h)) << "centre " << c.x() << "," << c.y();
        s.drawFilledCircle(c, 8, kInk);  // must not write past the edges either
        // Squared distances are whole numbers, so 72 is the last one inside 8.5 squared, 72.25,
        // half a pixel beyond the radius. A span that ran over an edge into another row would show
        // up as a pixel too far from the centre.
        for (auto [x, y] : pixelsNot(s, kBack)) ASSERT_LE((x - c.x()) * (x - c.x()) + (y - c.y()) * (y - c.y()), 72);
    }
}

struct FilledCase {
    int radius;
    // The sum of 2w + 1 over the row half widths w. Radius 2 has half widths 1, 2, 2, 2, 1, giving
    // 3 + 5 + 5 + 5 + 3 = 21.
    int pixels;
};

void PrintTo(const FilledCase& c, std::ostream* os) { *os << "radius " << c.radius; }

class FilledCircles : public ::testing::TestWithParam<FilledCase> {};

TEST_P(FilledCircles, CoverTheRingAndEverythingInside) {
    Surface s = blank();
    s.drawFilledCircle(kMiddle, GetParam().radius, kInk);
    EXPECT_EQ(pixelsNot(s, kBack).size(), static_cast<std::size_t>(GetParam().pixels));
}

INSTANTIATE_TEST_SUITE_P(ByRadius, FilledCircles,
                         ::testing::Values(FilledCase{0, 1}, FilledCase{1, 5}, FilledCase{2, 21}, FilledCase{3, 37}));

TEST(SurfaceFilledCircle, RowsAreSolidFromRingToRing) {
    for (int r = 1; r <= 40; ++r) {
        Surface s = blank();
        // The ring goes down first in another colour, so the fill has to cover the outline too. An
        // outline pixel it missed would stay kShadow and match neither expected colour.
        s.drawCircle(kMiddle, r, kShadow);
        s.drawFilledCircle(kMiddle, r, kInk);
        const Pixels ring = ringAt(kMiddle, r);
        for (int y = kMiddle.y() - r; y <= kMiddle.y() + r; ++y) {
            // Starts as an empty span, left beyond right, which the ring's pixels in this row then
            // widen.
            int left = kSize, right = -1;
            for (auto [x, ry] : ring)
                if (ry == y) left = std::min(left, x), right = std::max(right, x);
            for (int x = 0; x < kSize; ++x)
                ASSERT_EQ(s.pixel(x, y), x >= left && x <= right ? kInk : kBack)
                    << "radius " << r << " at " << x << "," << y;
        }
        // The loop above covers only the ring's own rows, so the rows just outside it are probed
        // here.
        EXPECT_EQ(s.pixel(kMiddle.x(), kMiddle.y() - r - 1), kBack);
        EXPECT_EQ(s.pixel(kMiddle.x(), kMiddle.y() + r + 1), kBack);
    }
}

// Both ends belong to the arc, hence the <= on each axis. At radius 1 that leaves two pixels, the
// one above the centre and the one to its left.
TEST(SurfaceArc, UpperLeftQuarterIncludesBothAxes) {
    for (int r : {1, 4, 10, 16}) {
        Surface s = blank();
        s.drawArc(kMiddle, r, 90, 180, kInk);
        Pixels expected;
        for (auto [x, y] : ringAt(kMiddle, r))
            if (x <= kMiddle.x() && y <= kMiddle.y()) expected.insert({x, y});
        EXPECT_EQ(pixelsNot(s, kBack), expected) << "radius " << r;
    }
}

// The bezel's two arcs on a ring of radius 21, which has pixels on its diagonals:
// the one at 45 degrees is shadow only, the one at 225 is drawn by both and ends
// in the light, and together they close the ring.
TEST(SurfaceArc, BezelArcsMeetAtTheirEnds) {
    Surface s = blank();
    s.drawArc(kMiddle, 21, 45, 225, kShadow);
    // Must come after the shadow: both arcs include 225 degrees, and the later call decides that
    // pixel's colour.
    s.drawArc(kMiddle, 21, 225, 44, kLight);
    const int cx = kMiddle.x(), cy = kMiddle.y();
    struct Expect {
        int x, y;
        QRgb color;
    };
    // Besides the compass points and diagonals, the last two probes sit on either side of the seam
    // at the upper right: (16, -14) at about 41 degrees is light and (14, -16) at about 49 is
    // shadow.
    for (const Expect& e :
         {Expect{cx + 15, cy - 15, kShadow}, Expect{cx, cy - 21, kShadow}, Expect{cx - 15, cy - 15, kShadow},
          Expect{cx - 21, cy, kShadow}, Expect{cx - 15, cy + 15, kLight}, Expect{cx, cy + 21, kLight},
          Expect{cx + 15, cy + 15, kLight}, Expect{cx + 21, cy, kLight}, Expect{cx + 16, cy - 14, kLight},
          Expect{cx + 14, cy - 16, kShadow}})
        EXPECT_EQ(s.pixel(e.x, e.y), e.color) << e.x - cx << "," << e.y - cy;
    EXPECT_EQ(pixelsNot(s, kBack), ringAt(kMiddle, 21));
}

// Between 44 and 45 degrees neither bezel arc draws: on a ring of radius 42 the
// pixel at 44.03 degrees keeps what was there.
TEST(SurfaceArc, PixelBetween44And45BelongsToNeitherBezelArc) {
    Surface s = blank();
    s.drawArc(kMiddle, 42, 45, 225, kShadow);
    s.drawArc(kMiddle, 42, 225, 44, kLight);
    const int x = kMiddle.x() + 30, y = kMiddle.y() - 29;
    EXPECT_EQ(s.pixel(x, y), kBack);
    Pixels ring = ringAt(kMiddle, 42);
    // With this pixel taken out the sets must match exactly, so the gap costs the ring one pixel
    // and no more.
    ring.erase({x, y});
    EXPECT_EQ(pixelsNot(s, kBack), ring);
    // Moving the end from 44 to 44.5 takes in 44.03 degrees and closes the gap.
    s.drawArc(kMiddle, 42, 225, 44.5, kLight);
    EXPECT_EQ(s.pixel(x, y), kLight);
}

// The offset (0, 0) points in no direction, so no angle can rule it out and an arc of one quarter
// still lights it.
TEST(SurfaceArc, RadiusZeroIsTheCentrePixelWhateverTheAngles) {
    Surface s = blank();
    s.drawArc(kMiddle, 0, 90, 180, kInk);
    EXPECT_EQ(pixelsNot(s, kBack), (Pixels{{kMiddle.x(), kMiddle.y()}}));
}

}  // namespace
}  // namespace ctlhost
