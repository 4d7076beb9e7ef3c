// Pixel rules of the one-pixel circles and arcs the indicator lamps are drawn with:
// a midpoint circle in whole pixels, and which of its pixels an arc between two
// angles keeps. Integer arithmetic only for the circle, so every machine lights
// the same pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <compare>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

namespace ctlhost::raster {

// A pixel relative to the centre; dy grows downwards as on the screen.
struct CircleOffset {
    int dx = 0;
    int dy = 0;
    auto operator<=>(const CircleOffset& other) const {
        if (auto c = dy <=> other.dy; c != 0) return c;
        return dx <=> other.dx;
    }
    bool operator==(const CircleOffset&) const = default;
};

// The pixels of a midpoint circle, each once, ordered by row then column.
// Radius 0 is the centre alone; a negative radius has no pixels.
inline std::vector<CircleOffset> circleOffsets(int radius) {
    std::vector<CircleOffset> pixels;
    if (radius < 0) return pixels;
    // Walks the octant from 12 o'clock towards 1:30; the decision value is the
    // circle's equation at the midpoint between the two candidate rows, kept in
    // integers (1 - r stands for 5/4 - r: its sign never differs).
    int x = 0;
    int y = radius;
    int decision = 1 - radius;
    while (x <= y) {
        for (auto [a, b] : {std::pair{x, y}, std::pair{y, x}}) {
            pixels.push_back({a, b});
            pixels.push_back({-a, b});
            pixels.push_back({a, -b});
            pixels.push_back({-a, -b});
        }
        if (decision < 0) {
            decision += 2 * x + 3;
        } else {
            decision += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    return pixels;
}

// For a filled circle: the half-width of each row, index dy + radius, so that
// row dy spans -w..w and covers the outline of circleOffsets exactly.
inline std::vector<int> rowHalfWidths(int radius) {
    if (radius < 0) return {};
    std::vector<int> widths(2 * radius + 1, 0);
    for (const CircleOffset& p : circleOffsets(radius)) {
        int& w = widths[p.dy + radius];
        w = std::max(w, std::abs(p.dx));
    }
    return widths;
}

// Angle of a pixel in degrees, [0, 360), counter-clockwise from 3 o'clock with 90
// straight up. Whole degrees are snapped exactly, so the diagonal pixels sit at
// 45, 135, 225 and 315 on every machine and arc ends there are reliable.
inline double screenAngleDeg(int dx, int dy) {
    double deg = std::atan2(-static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / std::numbers::pi;
    if (const double whole = std::round(deg); std::abs(deg - whole) < 1e-9) deg = whole;
    if (deg < 0) deg += 360.0;
    return deg;
}

// Degrees folded into [0, 360).
inline double normalizedDeg(double deg) {
    // Within one turn of the range fmod returns its argument, so the lamps' arcs, whose angles
    // all lie there, skip it.
    if (deg > -360.0 && deg < 360.0) return deg < 0 ? deg + 360.0 : deg;
    double d = std::fmod(deg, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// Whether an angle lies on the arc that runs counter-clockwise from start to end,
// both ends included; 225 to 44 passes through 0. A span of 360 degrees or more
// is the whole circle.
inline bool arcContains(double angleDeg, double startDeg, double endDeg) {
    if (endDeg - startDeg >= 360.0) return true;
    return normalizedDeg(angleDeg - startDeg) <= normalizedDeg(endDeg - startDeg);
}

}  // namespace ctlhost::raster
