// The glyph sheet against the segment shapes and colours as the readout's
// drawings give them, written out here pixel by pixel.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "controls/segpanel/glyph_sheet.h"

namespace segpanel {
namespace {

using Pixels = std::set<std::pair<int, int>>;  // (x, y) within a cell

// Both ends of both ranges are included, so addBlock(p, 4, 8, 1, 1) adds five pixels of row 1.
// Pixels already in the set stay as they are, and a range that ends before it starts adds nothing.
void addBlock(Pixels& p, int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) p.insert({x, y});
}

// Three rows, the middle one a pixel longer at both ends: horizontal(1, 4, 8) covers x 4-8 on rows
// 1 and 3 and x 3-9 on row 2, 17 pixels in all.
Pixels horizontal(int top, int x0, int x1) {
    Pixels p;
    addBlock(p, x0, x1, top, top);
    addBlock(p, x0 - 1, x1 + 1, top + 1, top + 1);
    addBlock(p, x0, x1, top + 2, top + 2);
    return p;
}

// A column three pixels wide with one pixel above and one below. The tips are passed in, not
// derived, so they have to be kept in step with the body by hand: vertical(1, 4, 8, 2, 3, 9) fills
// x 1-3 on rows 4-8 and adds (2, 3) and (2, 9).
Pixels vertical(int x0, int y0, int y1, int tipX, int tipTop, int tipBottom) {
    Pixels p;
    addBlock(p, x0, x0 + 2, y0, y1);
    p.insert({tipX, tipTop});
    p.insert({tipX, tipBottom});
    return p;
}

// Positions are relative to a cell of 13 by 21 pixels and leave its outermost rows and columns
// free. No two segments share a pixel. The glyph test relies on that, since there the last segment
// holding a pixel decides its colour.
std::map<char, Pixels> smallSegments() {
    return {{'a', horizontal(1, 4, 8)},
            {'g', horizontal(9, 4, 8)},
            {'d', horizontal(17, 4, 8)},
            {'f', vertical(1, 4, 8, 2, 3, 9)},
            {'b', vertical(9, 4, 8, 10, 3, 9)},
            {'e', vertical(1, 12, 16, 2, 11, 17)},
            {'c', vertical(9, 12, 16, 10, 11, 17)}};
}

// The same layout in a cell of 18 by 27: the short rows of a horizontal are ten pixels long
// instead of five, the body of a vertical eight rows instead of five. The segments are disjoint
// here too.
std::map<char, Pixels> largeSegments() {
    return {{'a', horizontal(1, 4, 13)},
            {'g', horizontal(12, 4, 13)},
            {'d', horizontal(23, 4, 13)},
            {'f', vertical(1, 4, 11, 2, 3, 12)},
            {'b', vertical(14, 4, 11, 15, 3, 12)},
            {'e', vertical(1, 15, 22, 2, 14, 23)},
            {'c', vertical(14, 15, 22, 15, 14, 23)}};
}

// A dot: one pixel at x = 2, `body` rows of x = 1-3, one pixel at x = 2.
void addDot(Pixels& p, int top, int body) {
    p.insert({2, top});
    addBlock(p, 1, 3, top + 1, top + body);
    // A dot is therefore body + 2 rows high: addDot(p, 5, 2) takes rows 5 to 8.
    p.insert({2, top + body + 1});
}

// The index is the glyph's position in its strip, so the order matters. The digits 0-9 stand at
// their own index; index 10 lights nothing, which leaves all seven segments dim.
const char* const kLit[15] = {"abcdef",  "bc",     "abdeg", "abcdg", "bcfg",  "acdfg", "acdefg", "abc",
                              "abcdefg", "abcdfg", "",      "g",     "adefg", "adg",   "eg"};

struct Strip {
    bool large;
    int colour, top;
    QRgb lit, dim;
};

// Each top is the sum of the heights before it: three small strips of 21 rows end at 63, three
// large ones of 27 rows at 144.
const Strip kStrips[] = {
    {false, 0, 0, qRgb(0, 255, 255), qRgb(0, 128, 128)}, {false, 1, 21, qRgb(0, 255, 0), qRgb(0, 128, 0)},
    {false, 2, 42, qRgb(255, 0, 0), qRgb(128, 0, 0)},    {true, 0, 63, qRgb(0, 255, 255), qRgb(0, 128, 128)},
    {true, 1, 90, qRgb(0, 255, 0), qRgb(0, 128, 0)},     {true, 2, 117, qRgb(255, 0, 0), qRgb(128, 0, 0)},
};

constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);

TEST(SegPanelSheet, IsTheSizeOfTheSixStrips) {
    const ctlhost::Surface& sheet = picDigits();
    // The large strips set the width: 15 * 18 for the glyphs plus two cells of 5 is 280, and one
    // column remains.
    EXPECT_EQ(sheet.width(), 281);
    EXPECT_EQ(sheet.height(), 144);
    EXPECT_EQ(&picDigits(), &sheet) << "one sheet per process";
}

// Every pixel of every glyph cell: lit segments solid, unlit ones dim where
// (x + y) is even within the cell and black elsewhere, the background black.
TEST(SegPanelSheet, EveryGlyphMatchesTheSegmentShapes) {
    const ctlhost::Surface& sheet = picDigits();
    for (const Strip& s : kStrips) {
        const auto segments = s.large ? largeSegments() : smallSegments();
        const int w = s.large ? 18 : 13, h = s.large ? 27 : 21;
        for (int glyph = 0; glyph < 15; ++glyph)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    QRgb want = kBlack;
                    for (const auto& [name, pixels] : segments)
                        if (pixels.count({x, y}))
                            want = std::string(kLit[glyph]).find(name) != std::string::npos ? s.lit
                                   : (x + y) % 2 == 0                                       ? s.dim
                                                                                            : kBlack;
                    // Parity is taken on x and y inside the cell. Small glyph 1 starts at sheet
                    // column 13, so parity on sheet columns would swap its dim and black pixels.
                    ASSERT_EQ(sheet.pixel(glyph * w + x, s.top + y), want)
                        << (s.large ? "large" : "small") << " colour " << s.colour << " glyph " << glyph << " at " << x
                        << "," << y;
                }
    }
}

TEST(SegPanelSheet, SegmentAOfTheSmallEightIsSolid) {
    const ctlhost::Surface& sheet = picDigits();
    const int left = 8 * 13, top = 21;  // small green strip
    for (int x = 4; x <= 8; ++x) EXPECT_EQ(sheet.pixel(left + x, top + 1), qRgb(0, 255, 0));
    for (int x = 3; x <= 9; ++x) EXPECT_EQ(sheet.pixel(left + x, top + 2), qRgb(0, 255, 0));
    // The corner beside the shorter top row stays background, as does the pixel just left of the
    // longer second row.
    EXPECT_EQ(sheet.pixel(left + 3, top + 1), kBlack);
    EXPECT_EQ(sheet.pixel(left + 2, top + 2), kBlack);
}

TEST(SegPanelSheet, SegmentFOfTheSmallOneIsACheckerboard) {
    const ctlhost::Surface& sheet = picDigits();
    const int left = 13, top = 42;  // small red strip
    EXPECT_EQ(sheet.pixel(left + 2, top + 3), kBlack) << "upper tip: 2 + 3 is odd";
    EXPECT_EQ(sheet.pixel(left + 1, top + 5), qRgb(128, 0, 0));
    EXPECT_EQ(sheet.pixel(left + 2, top + 5), kBlack);
    EXPECT_EQ(sheet.pixel(left + 3, top + 5), qRgb(128, 0, 0));
    EXPECT_EQ(sheet.pixel(left + 2, top + 4), qRgb(128, 0, 0));
    // 10 + 5 is odd, so an unlit segment would be black here.
    EXPECT_EQ(sheet.pixel(left + 10, top + 5), qRgb(255, 0, 0)) << "segment b of the one is lit";
}

// The colon and the point, always lit, in cells 5 pixels wide after the fifteen glyphs.
TEST(SegPanelSheet, NarrowCellsHoldTheColonAndThePoint) {
    const ctlhost::Surface& sheet = picDigits();
    for (const Strip& s : kStrips) {
        const int w = s.large ? 18 : 13, h = s.large ? 27 : 21;
        Pixels colon, point;
        if (s.large) {
            addDot(colon, 6, 4);
            addDot(colon, 15, 4);
            addDot(point, 22, 2);
        } else {
            addDot(colon, 5, 2);
            addDot(colon, 13, 2);
            addDot(point, 16, 2);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 5; ++x) {
                // Colon cells start at x = 195 in small strips and 270 in large ones, with the
                // point cell 5 further on. Pixels outside a dot are plain black, without the dim
                // pattern.
                ASSERT_EQ(sheet.pixel(15 * w + x, s.top + y), colon.count({x, y}) ? s.lit : kBlack)
                    << "colon, strip at " << s.top << ", " << x << "," << y;
                ASSERT_EQ(sheet.pixel(15 * w + 5 + x, s.top + y), point.count({x, y}) ? s.lit : kBlack)
                    << "point, strip at " << s.top << ", " << x << "," << y;
            }
    }
}

TEST(SegPanelSheet, LargePointCellHasItsDotLow) {
    const ctlhost::Surface& sheet = picDigits();
    const int left = 15 * 18 + 5, top = 117;  // large red
    EXPECT_EQ(sheet.pixel(left + 2, top + 22), qRgb(255, 0, 0));
    EXPECT_EQ(sheet.pixel(left + 1, top + 22), kBlack);
    EXPECT_EQ(sheet.pixel(left + 1, top + 23), qRgb(255, 0, 0));
    EXPECT_EQ(sheet.pixel(left + 3, top + 24), qRgb(255, 0, 0));
    EXPECT_EQ(sheet.pixel(left + 2, top + 25), qRgb(255, 0, 0));
    EXPECT_EQ(sheet.pixel(left + 2, top + 26), kBlack);
    EXPECT_EQ(sheet.pixel(left + 2, top + 21), kBlack);
}

// Outside the cells the sheet is white: right of each strip's point cell.
TEST(SegPanelSheet, RemainderIsWhite) {
    const ctlhost::Surface& sheet = picDigits();
    int white = 0;
    for (int y = 0; y < 144; ++y) {
        const int cellsEnd = y < 63 ? 15 * 13 + 10 : 15 * 18 + 10;
        for (int x = 0; x < 281; ++x) {
            if (x >= cellsEnd) {
                ASSERT_EQ(sheet.pixel(x, y), kWhite) << x << "," << y;
            }
            // White is counted inside the cells too, so the total below also fails if a white
            // pixel turns up in a glyph.
            white += sheet.pixel(x, y) == kWhite;
        }
    }
    // Small strips leave 76 columns over 63 rows, large ones 1 column over 81 rows: 4788 + 81 =
    // 4869.
    EXPECT_EQ(white, 63 * (281 - 205) + 81 * (281 - 280));
}

}  // namespace
}  // namespace segpanel
