// The readout's redraw: one clear in the host's button-face colour, the sunken
// frame when asked for, then one rectangle copy per cell from the shared sheet.
// Nothing is rendered or allocated here.
#include "controls/segpanel/build_display_text.h"
#include "controls/segpanel/glyph_geometry.h"
#include "controls/segpanel/glyph_sheet.h"
#include "controls/segpanel/segpanel.h"
#include "controls/segpanel/segpanel_rules.h"
#include "ctlhost/surface.h"
#include "ctlhost/system_colors.h"

namespace segpanel {

void SegPanel::DrawDigits() {
    ctlhost::Surface& face = site().surface();
    const ctlhost::SystemColors& colors = site().systemColors();
    face.fill(colors.buttonFace);
    QPoint at(0, 0);
    if (f_.DigitOutLine) {
        // The cells cover the frame's inner line, leaving one pixel of frame around a full row.
        face.drawSunkenEdge(QRect(0, 0, site().widthPx(), site().heightPx()), colors);
        at = QPoint(1, 1);
    }
    const CellSize size = f_.DigitSize == dgSmall ? CellSize::small : CellSize::large;
    // A stored colour outside the three strips draws as the setter would have stored it.
    const int strip = clampedColor(f_.DigitColor);
    const ctlhost::Surface& sheet = picDigits();
    for (char code : BuildDisplayText(f_)) {
        const QRect from = glyphSourceRect(code, size, strip);
        face.copyFrom(sheet, from, at);  // cells past the right edge are clipped
        at.rx() += from.width();
    }
    site().surfaceChanged();
}

}  // namespace segpanel
