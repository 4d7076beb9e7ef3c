// A control's drawing surface: an RGB32 pixel buffer with the few drawing
// operations whose exact pixels the controls rely on. The hosting widget only blits it.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>

#include "ctlhost/system_colors.h"

namespace ctlhost {

class Surface {
public:
    Surface() = default;
    Surface(int width, int height);

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    void resize(int width, int height);  // contents undefined afterwards

    void fill(QRgb color);
    void fillRect(const QRect& r, QRgb color);
    // Plain source copy of src's rectangle to dst, clipped at both images' edges.
    void copyFrom(const Surface& src, const QRect& srcRect, QPoint dst);
    void copyFrom(const QImage& src, const QRect& srcRect, QPoint dst);
    // Two-pixel sunken 3-D edge around r: outer and inner border both sunken,
    // bottom and right sides first, then top and left.
    void drawSunkenEdge(const QRect& r, const SystemColors& colors);

    void setPixel(int x, int y, QRgb color);  // ignored outside the surface
    QRgb pixel(int x, int y) const;           // 0 outside the surface

    // One-pixel circles and arcs (angles in degrees, counter-clockwise on screen from 3 o'clock).
    void drawCircle(QPoint centre, int radius, QRgb outline);
    void drawFilledCircle(QPoint centre, int radius, QRgb color);
    void drawArc(QPoint centre, int radius, double startDeg, double endDeg, QRgb color);

    const QImage& image() const { return image_; }
    QImage& image() { return image_; }

private:
    QImage image_;
};

}  // namespace ctlhost
