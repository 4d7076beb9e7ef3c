// The control surface: a persistent RGB32 backing image with exact pixel
// operations (fill, rectangle copy, the sunken 3-D edge). Every operation is
// clipped at the image, so a control may draw past its edges safely.
#include "ctlhost/surface.h"

#include <algorithm>
#include <cstring>

#include "pixel_rows.h"

namespace ctlhost {

Surface::Surface(int width, int height) { resize(width, height); }

void Surface::resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == this->width() && height == this->height()) return;
    image_ = (width > 0 && height > 0) ? QImage(width, height, QImage::Format_RGB32) : QImage();
}

void Surface::fill(QRgb color) {
    if (!image_.isNull()) image_.fill(opaque(color));
}

void Surface::fillRect(const QRect& r, QRgb color) {
    QRect clipped = r.intersected(image_.rect());
    if (clipped.isEmpty()) return;
    const PixelRows rows(image_);
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        QRgb* line = rows.row(y);
        std::fill(line + clipped.left(), line + clipped.right() + 1, opaque(color));
    }
}

void Surface::copyFrom(const Surface& src, const QRect& srcRect, QPoint dst) { copyFrom(src.image_, srcRect, dst); }

void Surface::copyFrom(const QImage& src, const QRect& srcRect, QPoint dst) {
    // Clip the source rectangle to the source image, moving the destination with it,
    // then clip the destination to this image, moving the source with it.
    QRect from = srcRect.intersected(src.rect());
    QPoint to = dst + (from.topLeft() - srcRect.topLeft());
    QRect target = QRect(to, from.size()).intersected(image_.rect());
    if (target.isEmpty()) return;
    from = QRect(from.topLeft() + (target.topLeft() - to), target.size());

    const QImage::Format format = src.format();
    const bool direct = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
    // A copy within one image goes bottom-up when it moves down, so rows are read before they are overwritten.
    const bool bottomUp = &src == &image_ && target.top() > from.top();
    const PixelRows rows(image_);
    // Read after the destination's rows: taking them may detach a shared image.
    const uchar* srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    for (int i = 0; i < target.height(); ++i) {
        int row = bottomUp ? target.height() - 1 - i : i;
        QRgb* out = rows.row(target.top() + row) + target.left();
        if (direct) {
            auto* in = reinterpret_cast<const QRgb*>(srcBits + (from.top() + row) * srcStride) + from.left();
            std::memmove(out, in, static_cast<std::size_t>(target.width()) * sizeof(QRgb));
            if (format == QImage::Format_ARGB32)
                for (int x = 0; x < target.width(); ++x) out[x] = opaque(out[x]);
        } else {
            for (int x = 0; x < target.width(); ++x) out[x] = opaque(src.pixel(from.left() + x, from.top() + row));
        }
    }
}

// Two sunken borders, each drawn as the desktop draws a sunken edge: the bottom
// and right lines first, then the top and left lines over them, so the top-right
// and bottom-left corners take the top/left colour.
void Surface::drawSunkenEdge(const QRect& r, const SystemColors& colors) {
    auto border = [this](QRect b, QRgb topLeft, QRgb bottomRight) {
        if (b.width() < 1 || b.height() < 1) return;
        fillRect(QRect(b.left(), b.bottom(), b.width(), 1), bottomRight);
        fillRect(QRect(b.right(), b.top(), 1, b.height()), bottomRight);
        fillRect(QRect(b.left(), b.top(), b.width(), 1), topLeft);
        fillRect(QRect(b.left(), b.top(), 1, b.height()), topLeft);
    };
    border(r, colors.buttonShadow, colors.highlight3D);
    border(r.adjusted(1, 1, -1, -1), colors.darkShadow3D, colors.light3D);
}

void Surface::setPixel(int x, int y, QRgb color) {
    if (image_.valid(x, y)) reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = opaque(color);
}

QRgb Surface::pixel(int x, int y) const {
    return image_.valid(x, y) ? reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x] : 0;
}

}  // namespace ctlhost
