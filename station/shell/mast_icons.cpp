#include "station/shell/mast_icons.h"

#include <QPainter>
#include <QPixmap>

namespace txw {
namespace {

QPixmap drawMast(int size, bool radiating, const QColor& waveColor) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double s = size / 16.0;
    const QPointF top(8 * s, 3.5 * s);

    // Lattice mast: two legs, cross bracing, and a beacon at the top.
    QPen steel(QColor(60, 60, 70), std::max(1.0, 1.1 * s));
    p.setPen(steel);
    p.drawLine(top, QPointF(4.5 * s, 15 * s));
    p.drawLine(top, QPointF(11.5 * s, 15 * s));
    p.setPen(QPen(QColor(90, 90, 100), std::max(0.8, 0.7 * s)));
    p.drawLine(QPointF(6.9 * s, 7.5 * s), QPointF(9.1 * s, 7.5 * s));
    p.drawLine(QPointF(6.2 * s, 10.5 * s), QPointF(9.8 * s, 10.5 * s));
    p.drawLine(QPointF(6.9 * s, 7.5 * s), QPointF(9.8 * s, 10.5 * s));
    p.drawLine(QPointF(9.1 * s, 7.5 * s), QPointF(6.2 * s, 10.5 * s));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(top, 1.3 * s, 1.3 * s);

    if (radiating) {
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 2; ++i) {
            const double r = (2.2 + 2.0 * i) * s;
            p.setPen(QPen(waveColor, std::max(1.0, 1.0 * s), Qt::SolidLine, Qt::RoundCap));
            const QRectF arc(top.x() - r, top.y() - r, 2 * r, 2 * r);
            p.drawArc(arc, 30 * 16, 70 * 16);    // right side, angles in 1/16 degree
            p.drawArc(arc, 80 * 16 + 16 * 20 + 16 * 0, 70 * 16);  // left side
        }
    }
    return pm;
}

QIcon iconFromSizes(bool radiating, const QColor& waveColor) {
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(drawMast(size, radiating, waveColor));
    return icon;
}

}  // namespace

QIcon mastIcon(bool radiating) { return iconFromSizes(radiating, QColor(20, 170, 40)); }

QIcon stationWindowIcon() { return iconFromSizes(true, QColor(9, 71, 155)); }

}  // namespace txw
