// The surface's one-pixel circles and arcs, rasterised here rather than by the
// paint engine so that a lamp looks the same to the pixel everywhere and never
// picks up antialiasing. Everything is clipped at the surface by setPixel.
#include "ctlhost/surface.h"

#include "raster_circle.h"

namespace ctlhost {

void Surface::drawCircle(QPoint centre, int radius, QRgb outline) {
    for (const raster::CircleOffset& p : raster::circleOffsets(radius))
        setPixel(centre.x() + p.dx, centre.y() + p.dy, outline);
}

void Surface::drawFilledCircle(QPoint centre, int radius, QRgb color) {
    const std::vector<int> halfWidths = raster::rowHalfWidths(radius);
    for (int dy = -radius; dy <= radius; ++dy) {
        const int w = halfWidths[dy + radius];
        for (int dx = -w; dx <= w; ++dx) setPixel(centre.x() + dx, centre.y() + dy, color);
    }
}

void Surface::drawArc(QPoint centre, int radius, double startDeg, double endDeg, QRgb color) {
    // A circle of radius 0 is a single pixel with no direction: any arc of it is that pixel.
    for (const raster::CircleOffset& p : raster::circleOffsets(radius)) {
        if (radius == 0 || raster::arcContains(raster::screenAngleDeg(p.dx, p.dy), startDeg, endDeg))
            setPixel(centre.x() + p.dx, centre.y() + p.dy, color);
    }
}

}  // namespace ctlhost
