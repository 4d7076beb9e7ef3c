// The lamp's look: a two-ring bezel with its shadow on the upper left and its light
// on the lower right, so the lamp seems set into the panel; a solid body; and a
// gleam of quarter arcs on the upper left.
//
// Small lamps: below 12 pixels in the smaller dimension some radii come out 0 or
// less. The body is still drawn down to radius 0, a single pixel, so that even a
// tiny lamp shows its colour; bezel and gleam rings of radius 0 or less are left
// out (a ring of radius 0 would be a stray dot over the body). So a 10-pixel lamp
// loses its innermost gleam ring, an 8-pixel lamp has no gleam, a 6-pixel lamp is
// a bezel around one coloured pixel, a 4-pixel lamp a lone bezel ring, and below
// 4 pixels nothing is drawn. At every size the rings stay inside the control.
#include "controls/lamp/lamp_paint.h"

namespace lampctl {

void paintLamp(ctlhost::Surface& surface, const LampGeometry& g, LEDColorSelection color, bool bright,
               const ctlhost::SystemColors& colors) {
    const QPoint centre(g.cx, g.cy);
    for (int r : {g.outerBezelRadius(), g.innerBezelRadius()}) {
        if (r <= 0) continue;
        // 44, not 45: the highlight stops one degree short of where the shadow begins.
        surface.drawArc(centre, r, 45, 225, colors.buttonShadow);
        surface.drawArc(centre, r, 225, 44, colors.highlight3D);
    }
    if (g.bodyRadius() >= 0) surface.drawFilledCircle(centre, g.bodyRadius(), lampFillColor(color, bright));
    const QRgb gleam = lampGleamColor(bright, colors);
    for (int r = g.gleamOuterRadius(); r >= g.gleamInnerRadius() && r > 0; --r)
        surface.drawArc(centre, r, 90, 180, gleam);
}

}  // namespace lampctl
