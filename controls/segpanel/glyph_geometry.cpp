// Segment shapes of the two cell sizes. Every segment is three pixels thick and
// tapers to one pixel at its ends; the sizes differ only in where the middle
// and bottom bars sit and how wide the cell is, so the shapes derive from that.
#include "controls/segpanel/glyph_geometry.h"

#include <array>

#include "controls/segpanel/segpanel_constants.h"

namespace segpanel {
namespace {

struct Layout {
    CellMetrics cell;
    int middleTop, bottomTop;  // first rows of segments g and d
    int colonDotTops[2];       // first rows of the two colon dots
    int colonDotBody;          // three-pixel rows in a colon dot
    int pointTop, pointBody;
};

constexpr Layout kSmall{{13, 21}, 9, 17, {5, 13}, 2, 16, 2};
constexpr Layout kLarge{{18, 27}, 12, 23, {6, 15}, 4, 22, 2};

const Layout& layoutOf(CellSize size) { return size == CellSize::small ? kSmall : kLarge; }

// A bar across the cell on rows top..top+2: narrow, wide, narrow.
std::vector<Span> horizontalBar(const Layout& l, int top) {
    const int x0 = 4, x1 = l.cell.width - 5;
    return {{top, x0, x1}, {top + 1, x0 - 1, x1 + 1}, {top + 2, x0, x1}};
}

// A bar down the cell, three pixels wide from x0 on rows y0..y1, with one-pixel tips above and below.
std::vector<Span> verticalBar(int x0, int y0, int y1) {
    std::vector<Span> spans{{y0 - 1, x0 + 1, x0 + 1}};
    for (int y = y0; y <= y1; ++y) spans.push_back({y, x0, x0 + 2});
    spans.push_back({y1 + 1, x0 + 1, x0 + 1});
    return spans;
}

// A round dot: one pixel, `body` rows of three, one pixel.
std::vector<Span> dot(int top, int body) { return verticalBar(1, top + 1, top + body); }

}  // namespace

CellMetrics cellMetrics(CellSize size) { return layoutOf(size).cell; }

std::vector<Span> segmentSpans(CellSize size, Segment segment) {
    const Layout& l = layoutOf(size);
    const int left = 1, right = l.cell.width - 4;
    const int upperFrom = 4, upperTo = l.middleTop - 1;
    const int lowerFrom = l.middleTop + 3, lowerTo = l.bottomTop - 1;
    switch (segment) {
    case Segment::a:
        return horizontalBar(l, 1);
    case Segment::g:
        return horizontalBar(l, l.middleTop);
    case Segment::d:
        return horizontalBar(l, l.bottomTop);
    case Segment::f:
        return verticalBar(left, upperFrom, upperTo);
    case Segment::b:
        return verticalBar(right, upperFrom, upperTo);
    case Segment::e:
        return verticalBar(left, lowerFrom, lowerTo);
    case Segment::c:
        return verticalBar(right, lowerFrom, lowerTo);
    }
    return {};
}

std::vector<Span> colonSpans(CellSize size) {
    const Layout& l = layoutOf(size);
    std::vector<Span> spans = dot(l.colonDotTops[0], l.colonDotBody);
    std::vector<Span> lower = dot(l.colonDotTops[1], l.colonDotBody);
    spans.insert(spans.end(), lower.begin(), lower.end());
    return spans;
}

std::vector<Span> pointSpans(CellSize size) {
    const Layout& l = layoutOf(size);
    return dot(l.pointTop, l.pointBody);
}

bool glyphLights(int glyph, Segment segment) {
    // Bit 0 is segment a, bit 6 segment g.
    static constexpr std::array<std::uint8_t, kGlyphCount> lit{
        0b0111111,  // 0: a b c d e f
        0b0000110,  // 1: b c
        0b1011011,  // 2: a b d e g
        0b1001111,  // 3: a b c d g
        0b1100110,  // 4: b c f g
        0b1101101,  // 5: a c d f g
        0b1111101,  // 6: a c d e f g
        0b0000111,  // 7: a b c
        0b1111111,  // 8: all
        0b1101111,  // 9: a b c d f g
        0b0000000,  // blank
        0b1000000,  // minus: g
        0b1111001,  // E: a d e f g
        0b1001001,  // three bars: a d g
        0b1010000,  // r: e g
    };
    if (glyph < 0 || glyph >= kGlyphCount) return false;
    return (lit[static_cast<std::size_t>(glyph)] >> static_cast<int>(segment)) & 1;
}

StripColours stripColours(int colour) {
    switch (colour) {
    case dgBlue:
        return {qRgb(0, 255, 255), qRgb(0, 128, 128)};
    case dgGreen:
        return {qRgb(0, 255, 0), qRgb(0, 128, 0)};
    default:
        return {qRgb(255, 0, 0), qRgb(128, 0, 0)};
    }
}

int stripTop(CellSize size, int colour) {
    return size == CellSize::small ? kSmall.cell.height * colour : 3 * kSmall.cell.height + kLarge.cell.height * colour;
}

QRect glyphSourceRect(char code, CellSize size, int colour) {
    const CellMetrics cell = cellMetrics(size);
    const int top = stripTop(size, colour);
    const int narrowLeft = kGlyphCount * cell.width;
    auto glyph = [&](int k) { return QRect(k * cell.width, top, cell.width, cell.height); };
    switch (code) {
    case ':':
        return QRect(narrowLeft, top, kNarrowCellWidth, cell.height);
    case '.':
        return QRect(narrowLeft + kNarrowCellWidth, top, kNarrowCellWidth, cell.height);
    case '-':
        return glyph(11);
    case 'E':
        return glyph(12);
    case '|':
        return glyph(13);
    case 'r':
        return glyph(14);
    default:
        return code >= '0' && code <= '9' ? glyph(code - '0') : glyph(kBlankGlyph);
    }
}

}  // namespace segpanel
