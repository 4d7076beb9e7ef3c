// One-pixel circles and arcs of the control surface, used by the lamp's bezel,
// body and gleam. The lamp engineer fills these in; until then they draw nothing.
#include "ctlhost/surface.h"

namespace ctlhost {

void Surface::drawCircle(QPoint, int, QRgb) {}

void Surface::drawFilledCircle(QPoint, int, QRgb) {}

void Surface::drawArc(QPoint, int, double, double, QRgb) {}

}  // namespace ctlhost
