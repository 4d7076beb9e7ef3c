// The lamp's colour table. The dark shades are the lamp's own (not a fixed fraction
// of the bright ones), so they are listed rather than computed.
#include "controls/lamp/lamp_colors.h"

namespace lampctl {

QRgb lampFillColor(LEDColorSelection color, bool bright) {
    switch (color) {
    case LED_Red:
        return bright ? qRgb(255, 0, 0) : qRgb(82, 0, 0);
    case LED_Yellow:
        return bright ? qRgb(255, 255, 0) : qRgb(132, 132, 0);
    case LED_Blue:
        return bright ? qRgb(133, 25, 255) : qRgb(0, 2, 139);
    case LED_Green:
    default:
        return bright ? qRgb(0, 255, 0) : qRgb(0, 82, 0);
    }
}

QRgb lampGleamColor(bool bright, const ctlhost::SystemColors& colors) {
    return bright ? qRgb(255, 255, 255) : colors.buttonFace;
}

}  // namespace lampctl
