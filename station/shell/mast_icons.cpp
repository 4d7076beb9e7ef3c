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
    const QPointF top(8 * s, 5 * s);

    // Lattice mast: two legs, cross bracing, and a beacon at the top.
    QPen steel(QColor(60, 60, 70), std::max(1.0, 1.1 * s));
    p.setPen(steel);
    p.drawLine(top, QPointF(4.5 * s, 15 * s));
    p.drawLine(top, QPointF(11.5 * s, 15 * s));
    p.setPen(QPen(QColor(90, 90, 100), std::max(0.8, 0.7 * s)));
    p.drawLine(QPointF(6.9 * s, 8.2 * s), QPointF(9.1 * s, 8.2 * s));
    p.drawLine(QPointF(6.2 * s, 11.2 * s), QPointF(9.8 * s, 11.2 * s));
    p.drawLine(QPointF(6.9 * s, 8.2 * s), QPointF(9.8 * s, 11.2 * s));
    p.drawLine(QPointF(9.1 * s, 8.2 * s), QPointF(6.2 * s, 11.2 * s));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(top, 1.3 * s, 1.3 * s);

    if (radiating) {
        // Two waves each side of the beacon, 40 degrees above and below its level: the outer
        // wave's end with its round cap stays more than a pixel inside the top edge.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(waveColor, std::max(1.0, 1.0 * s), Qt::SolidLine, Qt::RoundCap));
        for (const double r : {3.0 * s, 5.2 * s}) {
            const QRectF arc(top.x() - r, top.y() - r, 2 * r, 2 * r);
            p.drawArc(arc, -40 * 16, 80 * 16);  // right side, angles in 1/16 degree
            p.drawArc(arc, 140 * 16, 80 * 16);  // left side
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
