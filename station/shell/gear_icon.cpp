/*
 * Draws the dialog's icon from one vector outline, rendered afresh at each pixel size instead of
 * scaled from a single picture.
 */
#include "station/shell/gear_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

namespace txw {
namespace {

constexpr int kTeeth = 8;

// The gear's outline on a 16-unit square: a wheel with square teeth and a hole for the axle.
QPainterPath gearOutline() {
    QPainterPath wheel;
    wheel.addEllipse(QPointF(8, 8), 5.2, 5.2);
    for (int i = 0; i < kTeeth; ++i) {
        QPainterPath tooth;
        // The tooth reaches down to y = 3.8, past the wheel's rim at 2.8, so that the union leaves
        // no gap.
        tooth.addRect(QRectF(6.6, 0.6, 2.8, 3.2));
        QTransform turn;
        // The last call acts on the shape first: centre to origin, turn, back. With 8 teeth, i = 2
        // gives 90 degrees.
        turn.translate(8, 8).rotate(360.0 * i / kTeeth).translate(-8, -8);
        wheel = wheel.united(turn.map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(QPointF(8, 8), 2.0, 2.0);
    return wheel.subtracted(hole);
}

QPixmap drawGear(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    // At 48 pixels one unit becomes 3 pixels, the pen's width included.
    p.scale(size / 16.0, size / 16.0);
    QLinearGradient shade(QPointF(3, 2), QPointF(13, 14));
    shade.setColorAt(0, QColor(90, 150, 240));
    shade.setColorAt(1, QColor(20, 70, 190));
    p.setBrush(shade);
    p.setPen(QPen(QColor(10, 40, 120), 0.7));
    p.drawPath(gearOutline());
    return pm;
}

}  // namespace

QIcon gearIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(drawGear(size));
    return icon;
}

}  // namespace txw
