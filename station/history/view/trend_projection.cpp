// The early warnings on the charts: a dashed line from where the reading stands to the level it
// heads for, a short stroke at the level and the time of the crossing beside it.
#include "station/history/view/trend_chart.h"

#include <QChart>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>

namespace txw::history {
namespace {

// Apart from every line colour of the charts (orange is the reflected share).
const QColor kProjection(220, 0, 140);

}  // namespace

std::int64_t drawnUntil(std::int64_t fromS, std::int64_t toS, const QList<TrendProjection>& projections) {
    std::int64_t until = toS;
    for (const TrendProjection& p : projections)
        // Only a range that ends where the line starts (the live one) reaches out to its end.
        if (p.fromS <= toS + 5 && p.fromS >= toS - 120 && p.crossingS > until) until = p.crossingS;
    if (until == toS) return toS;
    until += std::max<std::int64_t>(30, (until - toS) / 20);  // room for the label
    return std::min(until, toS + std::max<std::int64_t>(toS - fromS, 60));
}

void extendForProjections(const QList<TrendLine>& lines, const QList<TrendProjection>& projections, double& lo,
                          double& hi, double& shareHi) {
    for (const TrendProjection& p : projections)
        for (const TrendLine& line : lines) {
            if (line.reading != p.reading) continue;
            if (line.rightAxis) {
                shareHi = std::max(shareHi, p.level);
            } else {
                lo = std::min({lo, p.level, p.fromValue});
                hi = std::max({hi, p.level, p.fromValue});
            }
        }
}

QList<QLineF> paintProjections(const TrendChart& chart, QPainter& painter, const QRectF& area, QValueAxis* share) {
    QList<QLineF> drawn;
    for (const TrendProjection& p : chart.projections()) {
        const auto line = std::find_if(chart.lines().begin(), chart.lines().end(),
                                       [&](const TrendLine& l) { return l.reading == p.reading; });
        if (line == chart.lines().end()) continue;
        QValueAxis* axis = line->rightAxis ? share : chart.valueAxis();
        if (!axis || axis->max() <= axis->min()) continue;
        const auto y = [&](double v) {
            return area.bottom() - (v - axis->min()) / (axis->max() - axis->min()) * area.height();
        };
        const QLineF segment(chart.xOf(p.fromS), y(p.fromValue), chart.xOf(p.crossingS), y(p.level));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(kProjection, 2, Qt::DashLine));
        painter.drawLine(segment);
        painter.setPen(QPen(kProjection, 1));
        painter.drawLine(QLineF(segment.x2() - 6, segment.y2(), segment.x2() + 6, segment.y2()));
        const QFontMetricsF metrics(painter.font());
        const QSizeF size = metrics.size(0, p.label);
        // Beside the end of the line, kept inside the plot.
        QPointF at(segment.x2() + 8, segment.y2() - 4);
        at.setX(std::min(at.x(), area.right() - size.width() - 2));
        at.setY(std::clamp(at.y(), area.top() + size.height(), area.bottom() - 2));
        painter.drawText(at, p.label);
        drawn << segment;
    }
    return drawn;
}

}  // namespace txw::history
