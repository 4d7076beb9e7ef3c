#include "station/history/view/trend_chart.h"

#include "station/history/axis_ticks.h"

#include <QChart>
#include <QDateTime>
#include <QCategoryAxis>
#include <QGraphicsItem>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace txw::history {

// The early warnings' dashed lines on `chart` (trend_projection.cpp); the segments drawn.
QList<QLineF> paintProjections(const TrendChart& chart, QPainter& painter, const QRectF& area, QValueAxis* share);
// Widens [lo, hi] (and the share's top) to hold the levels the chart's projections head for.
void extendForProjections(const QList<TrendLine>& lines, const QList<TrendProjection>& projections, double& lo,
                          double& hi, double& shareHi);

// Draws the bands, the mean lines and the marks inside the plot area, straight from the
// buckets: one path per line, broken at every gap.
class TrendPlot : public QGraphicsItem {
public:
    explicit TrendPlot(TrendChart* chart) : chart_(chart) { setZValue(5); }

    QRectF boundingRect() const override { return chart_->chart()->plotArea(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        if (!data_) return;
        const QRectF area = chart_->chart()->plotArea();
        painter->save();
        painter->setClipRect(area);
        runs_ = 0;
        for (const TrendLine& line : chart_->lines()) {
            QValueAxis* axis = line.rightAxis ? share_ : chart_->valueAxis();
            if (!axis) continue;
            const double lo = axis->min(), hi = axis->max();
            auto y = [&](double v) { return area.bottom() - (v - lo) / (hi - lo) * area.height(); };
            QColor fill = line.color;
            fill.setAlpha(60);
            // The band: one rectangle per pixel column from the lowest minimum to the highest
            // maximum of the buckets that start in it (a filled outline of a thousand zigzags
            // costs the rasterizer many times more). The mean: one point per bucket at its
            // middle, a lone bucket spanning its width; a gap ends the line.
            QVector<QRect> band;
            QRect column;
            auto addColumn = [&](int x0, int x1, int top, int bottom) {
                if (!column.isNull() && column.left() == x0) {
                    column.setTop(std::min(column.top(), top));
                    column.setBottom(std::max(column.bottom(), bottom));
                    column.setRight(std::max(column.right(), x1 - 1));
                    return;
                }
                if (!column.isNull()) {
                    column.setRight(std::min(column.right(), x0 - 1));
                    band << column;
                }
                column = QRect(QPoint(x0, top), QPoint(std::max(x0, x1 - 1), bottom));
            };
            QPolygonF mean;
            int runs = 0;
            std::int64_t runFrom = 0, expected = std::numeric_limits<std::int64_t>::min();
            auto finish = [&] {
                if (mean.isEmpty()) return;
                if (mean.size() == 1)
                    mean = {QPointF(chart_->xOf(runFrom), mean[0].y()), QPointF(chart_->xOf(expected), mean[0].y())};
                painter->setPen(QPen(line.color, 0));  // cosmetic: one pixel at any scale
                painter->drawPolyline(mean);
                mean.clear();
                ++runs;
            };
            painter->setRenderHint(QPainter::Antialiasing, true);
            for (const Record& r : data_->buckets) {
                const std::int64_t w = data_->widthAt(r.start);
                if (r.start > expected) {
                    finish();
                    runFrom = r.start;
                }
                const double x0 = chart_->xOf(r.start), x1 = chart_->xOf(r.start + w);
                mean << QPointF((x0 + x1) / 2, y(TrendChart::value(line, r, 1)));
                const int top = static_cast<int>(std::floor(y(TrendChart::value(line, r, 2))));
                const int bottom = static_cast<int>(std::ceil(y(TrendChart::value(line, r, 0))));
                addColumn(static_cast<int>(std::floor(x0)), static_cast<int>(std::ceil(x1)), top, bottom);
                expected = r.start + w;
            }
            finish();
            if (!column.isNull()) band << column;
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRects(band);
            runs_ = std::max(runs_, runs);
        }
        lastProjections_ = paintProjections(*chart_, *painter, area, share_);
        if (marks_) {
            // One mark per pixel column and kind: a year of events draws the columns that have
            // any, not thousands of lines on top of each other.
            std::set<std::pair<int, bool>> drawn;
            for (const JournalEvent& e : *marks_) {
                const double x = chart_->xOf(e.time.toSecsSinceEpoch());
                if (x < area.left() || x > area.right()) continue;
                const bool alarm = e.kind.startsWith(QLatin1String("alarm."));
                if (!drawn.insert({static_cast<int>(std::lround(x)), alarm}).second) continue;
                painter->setPen(QPen(alarm ? QColor(200, 30, 30) : QColor(40, 90, 200), 1, Qt::DashLine));
                painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
                painter->setBrush(alarm ? QColor(200, 30, 30) : QColor(40, 90, 200));
                painter->drawEllipse(QPointF(x, area.bottom() - 4), 3.5, 3.5);
            }
        }
        painter->restore();
    }

    void setData(const BucketQuery* data, const QList<JournalEvent>* marks, QValueAxis* share) {
        prepareGeometryChange();
        data_ = data;
        marks_ = marks;
        share_ = share;
        update();
    }
    int runs() const { return runs_; }
    const QList<QLineF>& projectionLines() const { return lastProjections_; }
    void relayout() {
        prepareGeometryChange();
        update();
    }

private:
    TrendChart* chart_;
    const BucketQuery* data_ = nullptr;
    const QList<JournalEvent>* marks_ = nullptr;
    QValueAxis* share_ = nullptr;
    mutable int runs_ = 0;
    QList<QLineF> lastProjections_;
};

TrendChart::TrendChart(const QString& title, const QString& unit, QList<TrendLine> lines, const QString& rightUnit,
                       QWidget* parent)
    // The chart goes to the view's constructor: a chart given later replaces a default one
    // that the view then no longer owns.
    : QChartView(new QChart, parent), lines_(std::move(lines)) {
    QChart* c = chart();
    // The legend above the plot, so that every chart's time axis has the same width; the
    // chart's name in the legend's row at its left, not in a row of its own, so that five
    // charts fit a low screen with room for their plots.
    c->legend()->setAlignment(Qt::AlignTop);
    c->setMargins(QMargins(4, 0, 4, 0));
    c->layout()->setContentsMargins(0, 0, 0, 0);
    c->setBackgroundRoundness(0);
    title_ = scene()->addSimpleText(title);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setZValue(6);
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(true);
    setRubberBand(QChartView::NoRubberBand);

    // Ticks on whole minutes, hours or days, labelled by the axis at their values.
    timeAxis_ = new QCategoryAxis;
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    c->addAxis(timeAxis_, Qt::AlignBottom);
    valueAxis_ = new QValueAxis;
    valueAxis_->setTitleText(unit);
    valueAxis_->setTickInterval(1);
    valueAxis_->setTickType(QValueAxis::TicksDynamic);
    valueAxis_->setTickAnchor(0);
    c->addAxis(valueAxis_, Qt::AlignLeft);
    if (!rightUnit.isEmpty()) {
        shareAxis_ = new QValueAxis;
        shareAxis_->setTitleText(rightUnit);
        shareAxis_->setTickInterval(1);
        shareAxis_->setTickType(QValueAxis::TicksDynamic);
        shareAxis_->setTickAnchor(0);
        c->addAxis(shareAxis_, Qt::AlignRight);
    }
    // Empty series: the legend's entries and the axes' owners; the plot item draws the data.
    for (const TrendLine& line : lines_) {
        auto* s = new QLineSeries;
        s->setName(line.label);
        s->setColor(line.color);
        c->addSeries(s);
        s->attachAxis(timeAxis_);
        s->attachAxis(line.rightAxis && shareAxis_ ? shareAxis_ : valueAxis_);
    }
    plot_ = new TrendPlot(this);
    scene()->addItem(plot_);
    connect(c, &QChart::plotAreaChanged, this, [this] {
        applyTicks();
        plot_->relayout();
        placeTitle();
    });
    band_ = scene()->addRect(QRectF(), QPen(Qt::NoPen), QColor(80, 120, 200, 50));
    band_->setZValue(8);
    band_->hide();
    crossHair_ = scene()->addLine(QLineF(), QPen(QColor(60, 60, 60), 1, Qt::DotLine));
    crossHair_->setZValue(9);
    crossHair_->hide();
    hoverBack_ = scene()->addRect(QRectF(), QPen(QColor(120, 120, 120)), QColor(255, 255, 240, 230));
    hoverBack_->setZValue(10);
    hoverBack_->hide();
    hoverLabel_ = scene()->addSimpleText(QString());
    hoverLabel_->setZValue(11);
    hoverLabel_->hide();
}

QString TrendChart::title() const { return title_->text(); }

void TrendChart::placeTitle() {
    const QRectF legend = chart()->legend()->geometry();
    const QRectF area = chart()->plotArea();
    title_->setPos(area.left(), legend.top() + (legend.height() - title_->boundingRect().height()) / 2);
}

int TrendChart::runCount() const { return plot_->runs(); }

double TrendChart::value(const TrendLine& line, const Record& r, int which) {
    if (line.reading < 0) {
        // The reflected share of the forward power, in percent, from the means (a min or max
        // share would pair readings of different frames).
        const double forward = r.mean(Forward);
        return forward > 0 ? 100.0 * r.mean(Reflected) / forward : 0.0;
    }
    const Stat& s = r.stats[line.reading];
    const double whole = which == 0 ? s.min : which == 2 ? s.max : r.mean(line.reading);
    return whole / line.scale;
}

void TrendChart::setData(const BucketQuery* data, std::int64_t fromS, std::int64_t toS,
                         const QList<JournalEvent>* marks) {
    fromS_ = fromS;
    toS_ = toS;
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    double shareHi = 1.0;
    for (const Record& r : data->buckets) {
        for (const TrendLine& line : lines_) {
            if (line.rightAxis) {
                shareHi = std::max(shareHi, value(line, r, 1));
                continue;
            }
            lo = std::min(lo, value(line, r, 0));
            hi = std::max(hi, value(line, r, 2));
        }
    }
    extendForProjections(lines_, projections_, lo, hi, shareHi);
    if (lo > hi) lo = 0, hi = 1;
    const double pad = std::max((hi - lo) * 0.08, std::max(std::fabs(hi) * 0.01, 0.1));
    // Readings that cannot go below zero keep the axis at zero.
    positive_ = lo >= 0;
    dataLo_ = positive_ && lo - pad < 0 ? 0.0 : lo - pad;
    dataHi_ = hi + pad;
    shareHi_ = shareHi * 1.2;
    ticksFor_ = QSize();
    applyTicks();
    plot_->setData(data, marks, shareAxis_);
    viewport()->update();
}

void TrendChart::setProjections(const QList<TrendProjection>& projections) {
    projections_.clear();
    for (const TrendProjection& p : projections)
        for (const TrendLine& line : lines_)
            if (line.reading == p.reading) projections_ << p;
    viewport()->update();
}

QList<QLineF> TrendChart::projectionLines() const { return plot_->projectionLines(); }

void TrendChart::applyTicks() {
    const QSize plot = chart()->plotArea().size().toSize();
    if (plot == ticksFor_ && !plot.isEmpty()) return;
    ticksFor_ = plot;
    // A label every hundred pixels or so across, every thirty down.
    const int across = std::clamp(plot.width() / 100, 2, 12);
    const int down = std::clamp(plot.height() / 30, 1, 8);
    for (const QString& label : timeAxis_->categoriesLabels()) timeAxis_->remove(label);
    timeAxis_->setStartValue(static_cast<double>(fromS_));
    // The axis tells its categories apart by their labels: a label met again (18:00 on the
    // next day) carries invisible zero-width spaces.
    QSet<QString> used;
    for (const TimeTick& tick : timeTicks(fromS_, toS_, across)) {
        QString label = tick.label;
        while (used.contains(label)) label += QChar(0x200B);
        used.insert(label);
        timeAxis_->append(label, static_cast<double>(tick.atS));
    }
    timeAxis_->setRange(static_cast<double>(fromS_), static_cast<double>(toS_));
    const ValueTicks v = valueTicks(dataLo_, dataHi_, down);
    // The interval before the range: a wide range at a fine old interval would lay out
    // thousands of ticks.
    valueAxis_->setTickInterval(v.step);
    valueAxis_->setRange(positive_ ? std::max(0.0, v.lo) : v.lo, v.hi);
    valueAxis_->setLabelFormat(QStringLiteral("%.%1f").arg(v.decimals));
    if (shareAxis_) {
        const ValueTicks share = valueTicks(0, shareHi_, down);
        shareAxis_->setTickInterval(share.step);
        shareAxis_->setRange(0, share.hi);
        shareAxis_->setLabelFormat(QStringLiteral("%.%1f").arg(share.decimals));
    }
}

// From the range kept at setData(): reading the axis would convert two date-times per point.
double TrendChart::xOf(std::int64_t timeS) const {
    const QRectF area = chart()->plotArea();
    const auto min = static_cast<double>(fromS_);
    const auto max = static_cast<double>(toS_);
    if (max <= min) return area.left();
    return area.left() + (static_cast<double>(timeS) - min) / (max - min) * area.width();
}

std::int64_t TrendChart::timeAt(double x) const {
    const QRectF area = chart()->plotArea();
    const auto min = static_cast<double>(fromS_);
    const auto max = static_cast<double>(toS_);
    const double f = area.width() > 0 ? (x - area.left()) / area.width() : 0.0;
    return static_cast<std::int64_t>(std::llround(min + std::clamp(f, 0.0, 1.0) * (max - min)));
}

void TrendChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && chart()->plotArea().contains(event->position())) {
        dragStart_ = event->position().x();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (dragStart_ >= 0) {
        const QRectF area = chart()->plotArea();
        const double a = std::clamp(std::min(dragStart_, pos.x()), area.left(), area.right());
        const double b = std::clamp(std::max(dragStart_, pos.x()), area.left(), area.right());
        band_->setRect(QRectF(a, area.top(), b - a, area.height()));
        band_->show();
    }
    showCrossHair(pos);
    QChartView::mouseMoveEvent(event);
}

void TrendChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragStart_ >= 0) {
        const double a = std::min(dragStart_, event->position().x());
        const double b = std::max(dragStart_, event->position().x());
        dragStart_ = -1;
        band_->hide();
        if (b - a >= 4 && zoomed) zoomed(timeAt(a), timeAt(b));
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void TrendChart::mouseDoubleClickEvent(QMouseEvent* event) {
    if (reset) reset();
    event->accept();
}

void TrendChart::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (steps != 0 && panned) panned(-steps / 120.0 * 0.1);  // a notch moves a tenth of the range
    event->accept();
}

void TrendChart::leaveEvent(QEvent* event) {
    crossHair_->hide();
    hoverLabel_->hide();
    hoverBack_->hide();
    QChartView::leaveEvent(event);
}

void TrendChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    plot_->relayout();
}

void TrendChart::showCrossHair(const QPointF& pos) {
    const QRectF area = chart()->plotArea();
    if (!area.contains(pos)) {
        crossHair_->hide();
        hoverLabel_->hide();
        hoverBack_->hide();
        return;
    }
    crossHair_->setLine(QLineF(pos.x(), area.top(), pos.x(), area.bottom()));
    crossHair_->show();
    const QString text = hoverText ? hoverText(this, timeAt(pos.x())) : QString();
    hoverLabel_->setText(text);
    const QRectF box = hoverLabel_->boundingRect();
    QPointF at(pos.x() + 10, area.top() + 4);
    if (at.x() + box.width() > area.right()) at.setX(pos.x() - 10 - box.width());
    hoverLabel_->setPos(at);
    hoverBack_->setRect(QRectF(at, box.size()).adjusted(-3, -2, 3, 2));
    hoverLabel_->setVisible(!text.isEmpty());
    hoverBack_->setVisible(!text.isEmpty());
}

}  // namespace txw::history
