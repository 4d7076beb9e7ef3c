// The readout's glyph sheet picDigits: every glyph of both sizes in all three
// colours, rendered once per process and shared by every readout.
#pragma once

#include "ctlhost/surface.h"

namespace segpanel {

// Six strips (small blue, green, red at rows 0, 21, 42; large blue, green, red at
// 63, 90, 117), each with the fifteen full-width glyphs then the colon and the point.
// Lit segments are solid; an unlit segment keeps the dim colour on the pixels where
// (x + y) is even, x and y counted from the cell's top-left corner, and black on the
// others. The colon and the point are always lit. Everything outside the cells is white.
ctlhost::Surface renderGlyphSheet();

// The shared sheet, made on first use and kept while the library is loaded.
const ctlhost::Surface& picDigits();

}  // namespace segpanel
