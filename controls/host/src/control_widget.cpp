// The widget that hosts one control on a window: it owns the control and its
// surface, shows the surface pixel for pixel, and answers the control's requests.
#include "ctlhost/control_widget.h"

#include <QEvent>
#include <QMetaMethod>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ctlhost/registry.h"

namespace ctlhost {
namespace {

int pixelsOf(int twips, double twipsPerPixel) { return static_cast<int>(std::lround(twips / twipsPerPixel)); }

// Sets a flag for the life of a scope, also when the control throws.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

ControlWidget::ControlWidget(const std::string& className, QWidget* parent)
    : QWidget(parent), className_(className), colors_(SystemColors::fromPalette(palette())) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);  // see paintEvent
    syncSurface();
    control_ = Registry::instance().create(className_, *this);
}

ControlWidget::~ControlWidget() = default;

void ControlWidget::initNew() { control_->initProperties(); }

void ControlWidget::load(const PropertyBag& bag) { control_->readProperties(bag); }

PropertyBag ControlWidget::save() const {
    PropertyBag bag;
    control_->writeProperties(bag);
    return bag;
}

void ControlWidget::setControlProperty(std::string_view name, const PropValue& value) {
    control_->setProperty(name, value);
}

PropValue ControlWidget::controlProperty(std::string_view name) const { return control_->property(name); }

// Every property write reports a change; the name becomes a QString only for a listener.
void ControlWidget::propertyChanged(std::string_view name) {
    static const QMetaMethod changed = QMetaMethod::fromSignal(&ControlWidget::controlPropertyChanged);
    if (!isSignalConnected(changed)) return;
    emit controlPropertyChanged(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

int ControlWidget::widthPx() const { return width(); }

int ControlWidget::heightPx() const { return height(); }

void ControlWidget::setWidthUnits(int units) { resizeTo(QSize(pixelsOf(units, twipsPerPixelX()), height())); }

void ControlWidget::setHeightUnits(int units) { resizeTo(QSize(width(), pixelsOf(units, twipsPerPixelY()))); }

// A visible widget gets its Resize notification inside resize(); a hidden one gets
// it when shown. Either way the surface follows at once, so the control can draw
// on the new size straight after asking for it. A request for the size the widget
// already has (the readout asks for its size again on every colour write) changes no
// layout, so the container is not told: each telling is an event posted to it.
void ControlWidget::resizeTo(QSize size) {
    const QSize next = size.expandedTo(QSize(0, 0));
    const bool changed = next != this->size();
    if (changed) resize(next);
    syncSurface();
    if (changed) updateGeometry();
}

void ControlWidget::repaintNow() { repaint(); }

// A control that reports a change from inside its own paint is shown by the
// paint that is running; asking for another one would repaint without end.
// Only the pixels that differ from what the last paint showed go to the screen: a
// face redrawn the same (a reading written again unchanged) costs no paint at all,
// and a digit that flickers repaints that digit's columns, not the whole readout.
void ControlWidget::surfaceChanged() {
    if (inPaint_ || !isVisible()) return;  // a hidden widget paints all of itself when shown
    const QRect changed = changedSinceShown();
    if (changed.isEmpty()) return;
    if (changed == rect())
        update();
    else
        update(changed);
}

// The smallest rectangle holding every pixel of the surface that differs from what
// the last paint showed; all of the widget while nothing has been shown yet or the
// surface is not drawn pixel for pixel (a screen scale above 1).
QRect ControlWidget::changedSinceShown() const {
    const QImage& now = surface_.image();
    if (shown_.isNull() || shown_.size() != now.size() || shown_.format() != now.format() || devicePixelRatioF() != 1.0)
        return rect();
    const int w = now.width();
    int top = -1;
    int bottom = -1;
    int left = w;
    int right = -1;
    for (int y = 0; y < now.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(now.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(shown_.constScanLine(y));
        if (std::memcmp(a, b, static_cast<std::size_t>(w) * sizeof(QRgb)) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int x0 = 0;
        while (a[x0] == b[x0]) ++x0;
        int x1 = w - 1;
        while (a[x1] == b[x1]) --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    if (top < 0) return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Keeps a copy of what this paint put on the screen: the surface inside the painted
// region; outside it the screen still holds what earlier paints showed.
void ControlWidget::rememberShown(const QImage& image, const QRegion& painted) {
    if (devicePixelRatioF() != 1.0) {
        shown_ = QImage();
        return;
    }
    if (shown_.size() != image.size() || shown_.format() != image.format()) {
        if (!painted.contains(image.rect())) {
            shown_ = QImage();  // part of the screen was never shown from this surface
            return;
        }
        shown_ = image.copy();
        return;
    }
    for (const QRect& r : painted.intersected(image.rect())) {
        const auto bytes = static_cast<std::size_t>(r.width()) * sizeof(QRgb);
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(reinterpret_cast<QRgb*>(shown_.scanLine(y)) + r.left(),
                        reinterpret_cast<const QRgb*>(image.constScanLine(y)) + r.left(), bytes);
    }
}

QSize ControlWidget::sizeHint() const { return size(); }

// The surface keeps what was drawn where the old and new sizes overlap, and
// shows the button face in any new area, as a form's persistent image does.
void ControlWidget::syncSurface() {
    if (surface_.width() == width() && surface_.height() == height()) return;
    Surface next(width(), height());
    next.fill(colors_.buttonFace);
    next.copyFrom(surface_, QRect(0, 0, surface_.width(), surface_.height()), QPoint(0, 0));
    surface_ = std::move(next);
}

// On a screen with a device pixel ratio of 2 or more each surface pixel becomes a
// whole block of device pixels (no smoothing), so the segments keep their exact shapes.
void ControlWidget::paintEvent(QPaintEvent* event) {
    {
        FlagGuard guard(inPaint_);
        control_->paint();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const qreal ratio = devicePixelRatioF();
    const qreal scale = std::max<qreal>(1.0, std::floor(ratio)) / ratio;
    const QImage& image = surface_.image();
    const QRectF shown(0, 0, image.width() * scale, image.height() * scale);
    painter.drawImage(shown, image, QRectF(image.rect()));
    rememberShown(image, event->region());
    // While the surface covers the whole widget, Qt need not paint the container underneath
    // first: otherwise every new reading would repaint its frame and the frame's caption.
    // A fractional screen scale leaves a margin, which shows the container again.
    const bool covers = shown.width() >= width() && shown.height() >= height();
    if (covers != testAttribute(Qt::WA_OpaquePaintEvent)) {
        setAttribute(Qt::WA_OpaquePaintEvent, covers);
        if (!covers) update();  // this paint left the margin unpainted
    }
}

// A Resize raised while the control is sizing itself (it sets its height, then
// its width) is not passed on: the outer pass is still running and ends with the
// final size, so the nested pass would only draw the same face again.
void ControlWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncSurface();
    if (inResize_) return;
    FlagGuard guard(inResize_);
    control_->resize();
}

void ControlWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && control_) {
        colors_ = SystemColors::fromPalette(palette());
        control_->ambientChanged("Palette");
    }
}

}  // namespace ctlhost
