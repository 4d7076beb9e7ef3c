// The control surface's pixel operations: clipping of fills and copies on every
// edge, the sunken 3-D edge exactly as the desktop draws it, and bounds checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctlhost/surface.h"

namespace {

using ctlhost::Surface;

// Background and ink differ from each other, and marker() has a blue of 99, so a copied pixel
// cannot be mistaken for an untouched one.
constexpr QRgb kBack = qRgb(1, 2, 3);
constexpr QRgb kInk = qRgb(200, 100, 50);

// A distinct colour for every source position, so a misplaced copy shows.
QRgb marker(int x, int y) { return qRgb(x * 7 + 1, y * 11 + 1, 99); }

Surface patterned(int w, int h) {
    Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.setPixel(x, y, marker(x, y));
    return s;
}

// Gives the tests a known background, so they do not depend on what a new surface contains.
Surface filled(int w, int h, QRgb c) {
    Surface s(w, h);
    s.fill(c);
    return s;
}

struct FillCase {
    const char* name;
    friend void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }
    // In surface coordinates; it may reach beyond the 10 by 8 surface or miss it altogether.
    QRect rect;
};

class CtlhostSurfaceFill : public testing::TestWithParam<FillCase> {};

TEST_P(CtlhostSurfaceFill, ColoursExactlyTheVisiblePartOfTheRectangle) {
    Surface s = filled(10, 8, kBack);
    const QRect r = GetParam().rect;
    s.fillRect(r, kInk);
    // The loop visits surface pixels only, so the expectation is the rectangle cut to the surface.
    // QRect::contains is false for an empty rectangle, which makes the "Empty" case expect no
    // change.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(s.pixel(x, y), r.contains(x, y) ? kInk : kBack) << x << "," << y;
}

// The rectangles sit close to the limits. PastLeftAndTop spans columns -3 to 1 and rows -2 to 1,
// leaving a visible 2 by 2 corner. OutsideLeft ends at column -1 and OutsideBelow starts at row 8,
// each a single pixel off the surface.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlhostSurfaceFill,
    testing::Values(FillCase{"Inside", QRect(2, 3, 4, 2)}, FillCase{"PastLeftAndTop", QRect(-3, -2, 5, 4)},
                    FillCase{"PastRightAndBottom", QRect(7, 6, 10, 10)}, FillCase{"CoversAll", QRect(-5, -5, 30, 30)},
                    FillCase{"OutsideLeft", QRect(-6, 0, 6, 8)}, FillCase{"OutsideBelow", QRect(0, 8, 10, 3)},
                    FillCase{"Empty", QRect(3, 3, 0, 4)}),
    [](const auto& info) { return info.param.name; });

struct CopyCase {
    const char* name;
    friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
    QRect from;
    // Where the top-left corner of the source rectangle lands, even when that corner lies outside
    // the source image.
    QPoint to;
};

class CtlhostSurfaceCopy : public testing::TestWithParam<CopyCase> {};

// Reference: a destination pixel takes the source pixel it lines up with when
// that pixel lies inside both the source rectangle and the source image.
TEST_P(CtlhostSurfaceCopy, CopiesOnlyWhatLiesInsideBothImages) {
    const Surface src = patterned(6, 5);
    Surface dst = filled(8, 7, kBack);
    const CopyCase& c = GetParam();
    dst.copyFrom(src, c.from, c.to);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) {
            // Maps a destination pixel back to its source. With the rectangle at (-2, -1) and the
            // target (3, 3), pixel (5, 4) takes source (0, 0), while (3, 3) lines up with (-2, -1)
            // and keeps the background. Clipping the source must therefore not shift what remains
            // towards the target corner.
            const QPoint s = QPoint(x, y) - c.to + c.from.topLeft();
            const bool copied = c.from.contains(s) && src.image().rect().contains(s);
            ASSERT_EQ(dst.pixel(x, y), copied ? marker(s.x(), s.y()) : kBack) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, CtlhostSurfaceCopy,
                         testing::Values(CopyCase{"Inside", QRect(1, 1, 3, 2), QPoint(2, 3)},
                                         CopyCase{"NegativeDestination", QRect(0, 0, 6, 5), QPoint(-2, -3)},
                                         CopyCase{"PastRightEdge", QRect(0, 0, 6, 5), QPoint(5, 1)},
                                         CopyCase{"PastBottomEdge", QRect(0, 0, 6, 5), QPoint(1, 4)},
                                         CopyCase{"SourcePastLeftAndTop", QRect(-2, -1, 5, 4), QPoint(3, 3)},
                                         CopyCase{"SourcePastRightAndBottom", QRect(4, 3, 5, 5), QPoint(0, 0)},
                                         CopyCase{"LargerThanBoth", QRect(-4, -4, 20, 20), QPoint(-1, -2)},
                                         CopyCase{"SourceOutside", QRect(6, 0, 3, 3), QPoint(0, 0)},
                                         CopyCase{"DestinationOutside", QRect(0, 0, 3, 3), QPoint(8, 0)},
                                         CopyCase{"FarNegative", QRect(0, 0, 6, 5), QPoint(-6, -5)}),
                         [](const auto& info) { return info.param.name; });

TEST(CtlhostSurfaceCopy, OverlappingCopyWithinOneSurfaceReadsTheOldPixels) {
    // The copy moves right, up-left and down in turn. A plain forward loop would overwrite pixels
    // it still has to read in the first case, and a backward loop would do so in the second, so no
    // single loop direction passes them all.
    for (QPoint to : {QPoint(2, 1), QPoint(0, 0), QPoint(1, 3)}) {
        Surface s = patterned(6, 5);
        const QRect from(1, 1, 4, 3);
        s.copyFrom(s, from, to);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const QPoint p = QPoint(x, y) - to + from.topLeft();
                // Inside the target the expected colour is the marker of the old source position,
                // elsewhere that of the pixel itself. For the target (1, 3) the third copied row
                // would fall on row 5, below the surface, and the loop does not reach it.
                const QRgb want = QRect(to, from.size()).contains(x, y) ? marker(p.x(), p.y()) : marker(x, y);
                ASSERT_EQ(s.pixel(x, y), want) << "to " << to.x() << "," << to.y() << " at " << x << "," << y;
            }
    }
}

TEST(CtlhostSurfaceCopy, FromAnImageOfAnotherFormatGivesTheSameColours) {
    QImage indexed(2, 1, QImage::Format_Indexed8);
    // The colour table has to be set first, because setPixel on an indexed image takes an index
    // and rejects one outside the table.
    indexed.setColorTable({qRgb(0, 128, 128), qRgb(255, 0, 0)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);
    Surface s = filled(3, 1, kBack);
    // The source pixels hold the indices 0 and 1, so the copy has to convert them through the
    // table; copying the stored values would not give these colours. Starting at column 1 also
    // shows that column 0 stays untouched.
    s.copyFrom(indexed, QRect(0, 0, 2, 1), QPoint(1, 0));
    EXPECT_EQ(s.pixel(0, 0), kBack);
    EXPECT_EQ(s.pixel(1, 0), qRgb(0, 128, 128));
    EXPECT_EQ(s.pixel(2, 0), qRgb(255, 0, 0));
}

// S button shadow, H 3-D highlight, D dark shadow, L 3-D light, . untouched.
ctlhost::SystemColors edgeColours() {
    // Four different greys, none equal to the background, so each letter in a map stands for
    // exactly one line colour.
    ctlhost::SystemColors c;
    c.buttonShadow = qRgb(10, 10, 10);
    c.highlight3D = qRgb(20, 20, 20);
    c.darkShadow3D = qRgb(30, 30, 30);
    c.light3D = qRgb(40, 40, 40);
    return c;
}

// Turns the surface into one string per row, so a failed comparison shows the drawn edge as a
// picture. A question mark stands for a colour that is neither background nor one of the four edge
// colours.
std::vector<std::string> edgeMap(const Surface& s) {
    const auto c = edgeColours();
    std::vector<std::string> rows;
    for (int y = 0; y < s.height(); ++y) {
        std::string row;
        for (int x = 0; x < s.width(); ++x) {
            const QRgb p = s.pixel(x, y);
            row += p == c.buttonShadow   ? 'S'
                   : p == c.highlight3D  ? 'H'
                   : p == c.darkShadow3D ? 'D'
                   : p == c.light3D      ? 'L'
                   : p == kBack          ? '.'
                                         : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

struct EdgeCase {
    const char* name;
    friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
    QSize surface;
    QRect rect;
    std::vector<std::string> map;
};

class CtlhostSurfaceEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(CtlhostSurfaceEdge, DrawsTwoSunkenBorders) {
    Surface s = filled(GetParam().surface.width(), GetParam().surface.height(), kBack);
    s.drawSunkenEdge(GetParam().rect, edgeColours());
    EXPECT_EQ(edgeMap(s), GetParam().map);
}

// The outer border is S above and left, H below and right; one pixel further in follows D and L,
// and the inside stays untouched. At 3 by 3 the inner border shrinks to a single pixel, which is
// D, and at 2 by 2 nothing is left of it. In the last case the outer border lies wholly off the
// surface, columns -1 and 4 and rows -1 and 3, so only the inner one is visible; the edge is
// clipped, not moved inwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlhostSurfaceEdge,
    testing::Values(EdgeCase{"OffsetRectangle",
                             {8, 7},
                             QRect(1, 1, 6, 5),
                             {"........", ".SSSSSS.", ".SDDDDH.", ".SD..LH.", ".SDLLLH.", ".SHHHHH.", "........"}},
                    EdgeCase{"ThreeByThree", {3, 3}, QRect(0, 0, 3, 3), {"SSS", "SDH", "SHH"}},
                    EdgeCase{"TwoByTwo", {2, 2}, QRect(0, 0, 2, 2), {"SS", "SH"}},
                    EdgeCase{"OnePixel", {1, 1}, QRect(0, 0, 1, 1), {"S"}},
                    EdgeCase{"Empty", {2, 2}, QRect(0, 0, 0, 2), {"..", ".."}},
                    EdgeCase{"LargerThanSurface", {4, 3}, QRect(-1, -1, 6, 5), {"DDDD", "D..L", "DLLL"}}),
    [](const auto& info) { return info.param.name; });

// Bottom and right go first, top and left over them: where the lines cross at the
// top-right and bottom-left corners, the top/left colour wins on both borders.
TEST(CtlhostSurfaceEdge, CornersWhereTheLinesCrossTakeTheTopLeftColour) {
    const auto c = edgeColours();
    Surface s = filled(10, 6, kBack);
    s.drawSunkenEdge(QRect(0, 0, 10, 6), c);
    EXPECT_EQ(s.pixel(9, 0), c.buttonShadow) << "outer top-right";
    EXPECT_EQ(s.pixel(0, 5), c.buttonShadow) << "outer bottom-left";
    EXPECT_EQ(s.pixel(9, 5), c.highlight3D) << "outer bottom-right";
    EXPECT_EQ(s.pixel(8, 1), c.darkShadow3D) << "inner top-right";
    EXPECT_EQ(s.pixel(1, 4), c.darkShadow3D) << "inner bottom-left";
    EXPECT_EQ(s.pixel(8, 4), c.light3D) << "inner bottom-right";
}

TEST(CtlhostSurfacePixels, OutsideTheSurfaceWritesNothingAndReadsZero) {
    Surface s = filled(4, 3, kBack);
    // Includes the first column and the first row past the end, (4, 0) and (0, 3), where an
    // off-by-one check would let the access through. The 0 read back cannot be a stored colour,
    // since stored pixels have full alpha.
    for (QPoint p : {QPoint(-1, 0), QPoint(0, -1), QPoint(4, 0), QPoint(0, 3), QPoint(-100000, 100000)}) {
        s.setPixel(p.x(), p.y(), kInk);
        EXPECT_EQ(s.pixel(p.x(), p.y()), 0u);
    }
    // Checks the whole surface because an unchecked write could land on a valid pixel: column 4 of
    // row 0 would be column 0 of row 1 in tightly packed rows.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.pixel(x, y), kBack);
    s.setPixel(3, 2, kInk);
    EXPECT_EQ(s.pixel(3, 2), kInk);
}

TEST(CtlhostSurfacePixels, ColoursAreStoredOpaque) {
    Surface s(2, 1);
    // The alpha byte is 0 here and must come back as 0xff, from fill() as well as from setPixel().
    // That keeps pixels comparable with qRgb() values, which have full alpha.
    s.fill(0x00123456u);
    EXPECT_EQ(s.pixel(0, 0), 0xff123456u);
    s.setPixel(1, 0, 0x00abcdefu);
    EXPECT_EQ(s.pixel(1, 0), 0xffabcdefu);
}

TEST(CtlhostSurfacePixels, AnEmptySurfaceTakesEveryCallSafely) {
    Surface s;
    // A negative width leaves a surface of width 0 instead of failing. The drawing calls that
    // follow then have no pixel to touch and must return without an error, and a read gives 0 as
    // it does anywhere outside a surface.
    s.resize(-3, 5);
    EXPECT_EQ(s.width(), 0);
    s.fill(kInk);
    s.fillRect(QRect(0, 0, 5, 5), kInk);
    s.drawSunkenEdge(QRect(0, 0, 5, 5), edgeColours());
    s.copyFrom(patterned(3, 3), QRect(0, 0, 3, 3), QPoint(0, 0));
    EXPECT_EQ(s.pixel(0, 0), 0u);
}

}  // namespace
