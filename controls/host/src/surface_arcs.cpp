// The surface's one-pixel circles and arcs, rasterised here rather than by the
// paint engine so that a lamp looks the same to the pixel everywhere and never
// picks up antialiasing. Everything is clipped at the surface.
#include "ctlhost/surface.h"

#include <algorithm>
#include <optional>

#include "pixel_rows.h"
#include "raster_circle.h"

namespace ctlhost {
namespace {

// A ring's pixels with their screen angles, and the row half-widths of its disc. A lamp
// draws the same few rings on every paint; each angle costs a trigonometric call.
struct RingPixel {
    int dx = 0;
    int dy = 0;
    double angleDeg = 0;
};

struct Ring {
    std::vector<RingPixel> pixels;
    std::vector<int> halfWidths;  // index dy + radius
};

Ring ringOf(int radius) {
    Ring ring;
    for (const raster::CircleOffset& p : raster::circleOffsets(radius))
        ring.pixels.push_back({p.dx, p.dy, raster::screenAngleDeg(p.dx, p.dy)});
    ring.halfWidths = raster::rowHalfWidths(radius);
    return ring;
}

// Rings up to this radius (a lamp filling a large screen) are kept once computed; larger
// ones are computed for the one drawing. Controls draw on the user-interface thread only.
constexpr int kKeptRadius = 1024;

const Ring& ringFor(int radius, std::optional<Ring>& scratch) {
    static std::vector<std::optional<Ring>> kept(kKeptRadius + 1);
    std::optional<Ring>& slot =
        (radius >= 0 && radius <= kKeptRadius) ? kept[static_cast<std::size_t>(radius)] : scratch;
    if (!slot) slot = ringOf(radius);
    return *slot;
}

}  // namespace

void Surface::drawCircle(QPoint centre, int radius, QRgb outline) {
    std::optional<Ring> scratch;
    const PixelRows rows(image_);
    for (const RingPixel& p : ringFor(radius, scratch).pixels)
        rows.set(centre.x() + p.dx, centre.y() + p.dy, opaque(outline));
}

void Surface::drawFilledCircle(QPoint centre, int radius, QRgb color) {
    std::optional<Ring> scratch;
    const std::vector<int>& halfWidths = ringFor(radius, scratch).halfWidths;
    const PixelRows rows(image_);
    for (int dy = -radius; dy <= radius; ++dy) {
        const int y = centre.y() + dy;
        const int w = halfWidths[static_cast<std::size_t>(dy + radius)];
        const int left = std::max(centre.x() - w, 0);
        const int right = std::min(centre.x() + w, width() - 1);
        if (y < 0 || y >= height() || left > right) continue;
        std::fill(rows.row(y) + left, rows.row(y) + right + 1, opaque(color));
    }
}

void Surface::drawArc(QPoint centre, int radius, double startDeg, double endDeg, QRgb color) {
    std::optional<Ring> scratch;
    const PixelRows rows(image_);
    // A circle of radius 0 is a single pixel with no direction: any arc of it is that pixel.
    for (const RingPixel& p : ringFor(radius, scratch).pixels) {
        if (radius == 0 || raster::arcContains(p.angleDeg, startDeg, endDeg))
            rows.set(centre.x() + p.dx, centre.y() + p.dy, opaque(color));
    }
}

}  // namespace ctlhost
