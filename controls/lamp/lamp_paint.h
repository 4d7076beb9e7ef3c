// Drawing one lamp onto its control's surface: bezel, body and gleam.
#pragma once

#include "controls/lamp/lamp_colors.h"
#include "controls/lamp/lamp_geometry.h"
#include "ctlhost/surface.h"
#include "ctlhost/system_colors.h"

namespace lampctl {

// Draws the whole lamp over what the surface holds; nothing is cleared first, the
// body simply covers the previous gleam.
void paintLamp(ctlhost::Surface& surface, const LampGeometry& g, LEDColorSelection color, bool bright,
               const ctlhost::SystemColors& colors);

}  // namespace lampctl
