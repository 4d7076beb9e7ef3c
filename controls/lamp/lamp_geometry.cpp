// The lamp's geometry: a centre one pixel up and left of the middle, a bezel two
// pixels inside the smaller half-size, and a gleam scaled to the radius so that a
// 45-pixel lamp has its gleam three pixels in and four rings thick.
#include "controls/lamp/lamp_geometry.h"

#include <algorithm>

#include "controls/lamp/map_range.h"

namespace lampctl {
namespace {

int centreCoordinate(int size) {
    const int half = size / 2;
    return half > 0 ? half - 1 : half;
}

}  // namespace

LampGeometry lampGeometry(int w, int h) {
    LampGeometry g;
    g.cx = centreCoordinate(w);
    g.cy = centreCoordinate(h);
    g.radius = std::min(w, h) / 2 - 2;
    g.gleamOffset = MapRange(g.radius, 5, 2, 19, 4);
    g.gleamThickness = MapRange(g.radius, 5, 1, 19, 4);
    return g;
}

}  // namespace lampctl
