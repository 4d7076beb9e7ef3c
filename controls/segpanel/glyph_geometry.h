// The shapes and layout of the readout's glyph sheet: segment pixels within a
// cell, which segments each glyph lights, the colours of each strip, and where
// a cell code's glyph lies on the sheet.
#pragma once

#include <QRect>
#include <QRgb>
#include <cstdint>
#include <vector>

namespace segpanel {

enum class Segment { a, b, c, d, e, f, g };  // top, upper right, lower right, bottom, lower left, upper left, middle
constexpr Segment kSegments[] = {Segment::a, Segment::b, Segment::c, Segment::d, Segment::e, Segment::f, Segment::g};

// One row of a shape: pixels x0..x1 (inclusive) on row y, relative to the cell.
struct Span {
    int y, x0, x1;
    bool operator==(const Span&) const = default;
};

enum class CellSize { small, large };

struct CellMetrics {
    int width, height;
};
CellMetrics cellMetrics(CellSize size);  // 13 x 21 or 18 x 27
constexpr int kNarrowCellWidth = 5;      // the colon and the point
constexpr int kGlyphCount = 15;          // digits 0-9, blank, minus, E, three bars, r
constexpr int kBlankGlyph = 10;
constexpr int kSheetWidth = 281;
constexpr int kSheetHeight = 144;

std::vector<Span> segmentSpans(CellSize size, Segment segment);
std::vector<Span> colonSpans(CellSize size);
std::vector<Span> pointSpans(CellSize size);

bool glyphLights(int glyph, Segment segment);

struct StripColours {
    QRgb lit, dim;
};
// colour is dgBlue, dgGreen or dgRed.
StripColours stripColours(int colour);
int stripTop(CellSize size, int colour);

// The sheet rectangle that a cell code is copied from; codes outside the cell-code
// set take the blank glyph.
QRect glyphSourceRect(char code, CellSize size, int colour);

}  // namespace segpanel
