// The drawn face, pixel for pixel, against one put together here from the glyph
// sheet: background in the host's button face, the sunken frame on the outer
// ring, cells copied left to right from (1, 1) and cut off at the right edge.
#include <gtest/gtest.h>

#include <optional>

#include "controls/segpanel/glyph_sheet.h"
#include "controls/segpanel/segpanel.h"
#include "controls/segpanel/segpanel_rules.h"
#include "recording_site.h"

namespace segpanel {
namespace {

using testing::RecordingSite;

// The frame as the desktop draws a sunken edge: top and left over bottom and right.
std::optional<QRgb> frameAt(int x, int y, int w, int h, const ctlhost::SystemColors& c) {
    // The order of these tests settles the corners. Top and left win, so (w - 1, 0) and (0, h - 1)
    // take buttonShadow, and only the bottom right corner (w - 1, h - 1) is highlight3D. The inner
    // ring follows the same order one pixel further in.
    if (x == 0 || y == 0) return c.buttonShadow;
    if (x == w - 1 || y == h - 1) return c.highlight3D;
    if (x == 1 || y == 1) return c.darkShadow3D;
    if (x == w - 2 || y == h - 2) return c.light3D;
    // Inside both rings the frame has no colour of its own, so the caller leaves the button face
    // there.
    return std::nullopt;
}

// Where a cell's picture starts in a strip of the sheet and how wide it is. The row comes from
// expectedFace, since it depends on size and colour only.
struct Source {
    int x, width;
};

// Column order in a strip is the digits 0 to 9, then blank, minus, E, bar and r, each a full cell,
// and last the colon and the point at 5 pixels each. With 13 pixel cells the colon starts at 195
// and the point at 200; with 18 pixel cells they start at 270 and 275.
Source sourceOf(char code, int cellWidth) {
    switch (code) {
    case ':':
        return {15 * cellWidth, 5};
    case '.':
        return {15 * cellWidth + 5, 5};
    case '-':
        return {11 * cellWidth, cellWidth};
    case 'E':
        return {12 * cellWidth, cellWidth};
    case '|':
        return {13 * cellWidth, cellWidth};
    case 'r':
        return {14 * cellWidth, cellWidth};
    case '\x01':
    case ' ':
        return {10 * cellWidth, cellWidth};
    default:
        // Expects a digit: '7' in a small strip gives 7 * 13 = 91. Another character gets no check
        // and would point at an unrelated column, so a new glyph needs a case of its own.
        return {(code - '0') * cellWidth, cellWidth};
    }
}

// Paints in layers: the button face, the frame over it, the cells last. The order matters because
// the cells are meant to cover the inner frame line where they meet it.
QImage expectedFace(const std::string& cells, const SegPanelFields& f, QSize size, const ctlhost::SystemColors& c) {
    QImage face(size, QImage::Format_RGB32);
    face.fill(c.buttonFace);
    const bool frame = f.DigitOutLine != 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (auto colour = frame ? frameAt(x, y, size.width(), size.height(), c) : std::nullopt)
                face.setPixel(x, y, *colour);
    const bool large = f.DigitSize != dgSmall;
    const int cellW = large ? 18 : 13, cellH = large ? 27 : 21;
    // The small strips are 21 rows high and take rows 0 to 62; the large ones follow at 27 rows
    // each. Colour 1 starts at row 21 when small and at 63 + 27 = 90 when large. DigitColor is
    // used unchecked, so it must be 0, 1 or 2 here.
    const int top = large ? 63 + 27 * f.DigitColor : 21 * f.DigitColor;
    const QImage& sheet = picDigits().image();
    // A frame moves the cells by one pixel, not two, so they start on the inner ring.
    int x0 = frame ? 1 : 0;
    const int y0 = frame ? 1 : 0;
    for (char code : cells) {
        const Source s = sourceOf(code, cellW);
        // Only the image bounds clip a cell. One that runs too far right overwrites the right
        // frame lines before it is cut.
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < s.width; ++x)
                if (face.valid(x0 + x, y0 + y)) face.setPixel(x0 + x, y0 + y, sheet.pixel(s.x + x, top + y));
        x0 += s.width;
    }
    return face;
}

struct FaceCase {
    const char* name;
    std::int32_t size, color, format, justify;
    std::int16_t places, outline, error;
    std::string text;
    std::string cells;  // what the face shows, '\x01' for a blank cell
    // GoogleTest finds this by argument lookup and prints the case name in a failure instead of
    // the raw bytes of the struct.
    friend void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }
};

class SegPanelFace : public ::testing::TestWithParam<FaceCase> {};

TEST_P(SegPanelFace, MatchesTheFaceAssembledFromTheSheet) {
    const FaceCase& c = GetParam();
    RecordingSite site;
    SegPanel panel(site);
    panel.initProperties();
    panel.setDigitSize(c.size);
    panel.setDigitColor(c.color);
    panel.setDigitFormat(c.format);
    panel.setDigitJustify(c.justify);
    panel.setDigitPlaceHolders(c.places);
    panel.setDigitOutLine(c.outline);
    panel.setDigitError(c.error);
    panel.setDigitDisplay(c.text);

    const QSize size = site.sizePx();
    const FaceSize wanted = faceSize(panel.fields());
    // Stops before the pixel loop, which relies on both images having the same size.
    ASSERT_EQ(size, QSize(wanted.width, wanted.height));
    const QImage want = expectedFace(c.cells, panel.fields(), size, site.systemColors());
    const ctlhost::Surface& face = site.surface();
    // ASSERT ends the test at the first differing pixel and prints its position, where EXPECT
    // could report thousands.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) ASSERT_EQ(face.pixel(x, y), want.pixel(x, y)) << x << "," << y;
}

// Kept as a string of its own because in one literal "\x01543" the digits would be read as part of
// the hex escape.
const std::string B(1, '\x01');

// In BarsFillTheFaceExactly twelve bars and a colon take 12 * 13 + 5 = 161 pixels. Ten blanks
// after three bars take 13 * 13 = 169 instead, which is what pushes the last cell over the edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegPanelFace,
    ::testing::Values(
        FaceCase{"SmallRedGeneral", dgSmall, dgRed, dgGeneral, dgRight, 4, kTrue, kFalse, "543", B + "543"},
        FaceCase{"LargeGreenDecimal", dgLarge, dgGreen, dgDecimal, dgRight, 4, kTrue, kFalse, "-7", B + "-7.0"},
        FaceCase{"SmallBlueErrorNoFrame", dgSmall, dgBlue, dgGeneral, dgRight, 4, kFalse, kTrue, "1", B + "Err"},
        FaceCase{"LargeBlueShortTime", dgLarge, dgBlue, dgShortTime, dgRight, 4, kTrue, kFalse, "9:05", B + "9:05"},
        FaceCase{"BarsFillTheFaceExactly", dgSmall, dgGreen, dgProgess, dgLeft, 13, kTrue, kFalse, "||||||||||:||",
                 "||||||||||:||"},
        // Thirteen full cells in a face made for twelve and a colon: the last one
        // runs over the frame's right side and is cut off at the edge.
        FaceCase{"ThreeBarsCutAtTheRightEdge", dgSmall, dgGreen, dgProgess, dgLeft, 13, kTrue, kFalse, "|||",
                 "|||" + B + B + B + B + B + B + B + B + B + B},
        FaceCase{"ShortBarsShowTheBackground", dgLarge, dgRed, dgProgess, dgLeft, 4, kTrue, kFalse, "||", "||" + B + B},
        FaceCase{"DecimalRunsPastTheEdge", dgSmall, dgRed, dgDecimal, dgRight, 4, kTrue, kFalse, "1.23456", "23456"},
        FaceCase{"LongTimeFifthColonClipped", dgSmall, dgGreen, dgLongTime, dgRight, 4, kFalse, kFalse, "1234:567",
                 "1234:567"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SegPanelFace, FrameRingKeepsOnePixelAroundAFullRow) {
    RecordingSite site;
    SegPanel panel(site);
    panel.readProperties(ctlhost::PropertyBag{});  // 4 cells, small, framed: 54 x 23
    const auto& c = site.systemColors();
    const ctlhost::Surface& face = site.surface();
    for (int x = 0; x < 54; ++x) {
        EXPECT_EQ(face.pixel(x, 0), c.buttonShadow) << x;
        // The bottom left corner belongs to the left edge, as in frameAt, so x = 0 is the one
        // exception in this row.
        EXPECT_EQ(face.pixel(x, 22), x == 0 ? c.buttonShadow : c.highlight3D) << x;
    }
    for (int y = 0; y < 23; ++y) {
        EXPECT_EQ(face.pixel(0, y), c.buttonShadow) << y;
        EXPECT_EQ(face.pixel(53, y), y == 0 ? c.buttonShadow : c.highlight3D) << y;
    }
    EXPECT_EQ(face.pixel(1, 1), qRgb(0, 0, 0)) << "the first cell covers the inner line";
}

// A stored colour outside the three strips draws in green, as the setter would store it.
TEST(SegPanelFace, StoredColourOutsideTheStripsDrawsGreen) {
    RecordingSite stored, green;
    SegPanel a(stored), b(green);
    // The text mixes full cells with the narrow point and colon, so a wrong strip would show in
    // either kind.
    a.readProperties(ctlhost::PropertyBag::fromText("DigitColor = 3\nDigitDisplay = \"8.8:|-\""));
    b.readProperties(ctlhost::PropertyBag::fromText("DigitColor = 1\nDigitDisplay = \"8.8:|-\""));
    EXPECT_EQ(stored.surface().image(), green.surface().image());
}

TEST(SegPanelFace, BackgroundFollowsTheHostsButtonFace) {
    RecordingSite site;
    SegPanel panel(site);
    panel.readProperties(ctlhost::PropertyBag::fromText("DigitFormat = 4\nDigitPlaceHolders = 2\nDigitOutLine = 0"));
    // Two small cells end at x = 25 and the frame is off, so x = 160 can only show the background.
    EXPECT_EQ(site.surface().pixel(160, 10), site.systemColors().buttonFace);
}

}  // namespace
}  // namespace segpanel
