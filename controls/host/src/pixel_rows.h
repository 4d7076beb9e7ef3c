// Direct row access to a surface's image for the drawing loops. QImage::scanLine checks for
// a shared copy on every call, which costs more than the store itself; this checks once.
#pragma once

#include <QImage>
#include <QRgb>

namespace ctlhost {

// RGB32 keeps the top byte at 0xff; callers may pass colours without it.
constexpr QRgb opaque(QRgb c) { return c | 0xff000000u; }

class PixelRows {
public:
    explicit PixelRows(QImage& image)
        : bits_(image.isNull() ? nullptr : image.bits()),
          stride_(image.bytesPerLine()),
          width_(image.width()),
          height_(image.height()) {}

    QRgb* row(int y) const { return reinterpret_cast<QRgb*>(bits_ + y * stride_); }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // Ignored outside the image, like Surface::setPixel.
    void set(int x, int y, QRgb color) const {
        if (contains(x, y)) row(y)[x] = color;
    }

private:
    uchar* bits_;
    qsizetype stride_;
    int width_;
    int height_;
};

}  // namespace ctlhost
