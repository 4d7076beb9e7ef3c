// The desktop's 3-D colours, taken from the active group of the widget palette.
#include "ctlhost/system_colors.h"

#include <QPalette>

namespace ctlhost {

SystemColors SystemColors::fromPalette(const QPalette& palette) {
    auto active = [&palette](QPalette::ColorRole role) { return palette.color(QPalette::Active, role).rgb(); };
    SystemColors c;
    c.buttonFace = active(QPalette::Button);
    c.buttonShadow = active(QPalette::Dark);
    c.highlight3D = active(QPalette::Light);
    c.darkShadow3D = active(QPalette::Shadow);
    c.light3D = active(QPalette::Midlight);
    c.windowBackground = active(QPalette::Base);
    return c;
}

}  // namespace ctlhost
