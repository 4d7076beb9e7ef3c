// The lamp's colours: its fill by colour choice and phase, and its gleam.
#pragma once

#include <QRgb>
#include <cstdint>

#include "ctlhost/system_colors.h"

namespace lampctl {

// Colour choices of the lamp; the values are stored in layouts and passed by the program.
enum LEDColorSelection : std::int32_t { LED_Red = 0, LED_Green = 1, LED_Yellow = 2, LED_Blue = 3 };

// Body colour; a colour value outside the four choices paints green.
QRgb lampFillColor(LEDColorSelection color, bool bright);
// The gleam is white on a lit lamp and fades into the panel's button face on a dark one.
QRgb lampGleamColor(bool bright, const ctlhost::SystemColors& colors);

}  // namespace lampctl
