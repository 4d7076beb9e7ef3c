// Renders the glyph sheet from the segment shapes, in colours of the 16-colour
// VGA palette, so that a redraw only copies rectangles out of it.
#include "controls/segpanel/glyph_sheet.h"

#include "controls/segpanel/glyph_geometry.h"

namespace segpanel {
namespace {

// Draws the glyphs pixel by pixel onto one surface, which is rendered on the first request and
// then shared. Each combination of size and colour gets a strip: a row of full-width glyphs, then
// the two narrow cells. A cell is filled black before its shapes are painted, so the gaps between
// segments stay black. Positions come from the same geometry helpers that glyphSourceRect uses, so
// both must change together.
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);

void paintShape(ctlhost::Surface& sheet, QPoint cell, const std::vector<Span>& spans, QRgb colour, bool checkerboard) {
    // The parity test uses cell coordinates: small cells are 13 pixels wide, so sheet coordinates
    // would flip the pattern from one glyph to the next.
    for (const Span& s : spans)
        for (int x = s.x0; x <= s.x1; ++x)
            if (!checkerboard || (x + s.y) % 2 == 0) sheet.setPixel(cell.x() + x, cell.y() + s.y, colour);
}

void paintGlyph(ctlhost::Surface& sheet, QPoint cell, CellSize size, int glyph, StripColours colours) {
    const CellMetrics m = cellMetrics(size);
    sheet.fillRect(QRect(cell, QSize(m.width, m.height)), kBlack);
    for (Segment s : kSegments) {
        const bool lit = glyphLights(glyph, s);
        paintShape(sheet, cell, segmentSpans(size, s), lit ? colours.lit : colours.dim, !lit);
    }
}

void paintNarrowCell(ctlhost::Surface& sheet, QPoint cell, CellSize size, const std::vector<Span>& shape, QRgb lit) {
    sheet.fillRect(QRect(cell, QSize(kNarrowCellWidth, cellMetrics(size).height)), kBlack);
    paintShape(sheet, cell, shape, lit, false);
}

void paintStrip(ctlhost::Surface& sheet, CellSize size, int colour) {
    const StripColours colours = stripColours(colour);
    const int top = stripTop(size, colour);
    const int width = cellMetrics(size).width;
    for (int glyph = 0; glyph < kGlyphCount; ++glyph)
        paintGlyph(sheet, QPoint(glyph * width, top), size, glyph, colours);
    // For large cells this is 15 * 18 = 270, so the colon starts at column 270 and the point at
    // 275.
    const int narrowLeft = kGlyphCount * width;
    paintNarrowCell(sheet, QPoint(narrowLeft, top), size, colonSpans(size), colours.lit);
    paintNarrowCell(sheet, QPoint(narrowLeft + kNarrowCellWidth, top), size, pointSpans(size), colours.lit);
}

}  // namespace

ctlhost::Surface renderGlyphSheet() {
    ctlhost::Surface sheet(kSheetWidth, kSheetHeight);
    sheet.fill(kWhite);
    for (CellSize size : {CellSize::small, CellSize::large})
        for (int colour = 0; colour < 3; ++colour) paintStrip(sheet, size, colour);
    return sheet;
}

const ctlhost::Surface& picDigits() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const ctlhost::Surface sheet = renderGlyphSheet();
    return sheet;
}

}  // namespace segpanel
