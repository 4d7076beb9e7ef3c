// One chart of the trend window: a time axis, a value axis (and a second one for a share), and
// a plot item that draws each reading's band and mean line and the journal's marks. The user
// drags to zoom, scrolls to pan, double-clicks to reset; the cross-hair follows the mouse.
#pragma once

#include <QChartView>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

#include "station/history/history_store.h"
#include "station/history/trend_module.h"
#include "station/events/journal_event.h"

class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QCategoryAxis;
class QValueAxis;
class QLineSeries;

namespace txw::history {

class TrendPlot;

// The time a live range [fromS, toS) is drawn until: `toS`, or past the latest crossing of
// `projections` that lies ahead of it, by at most the range's own span (a farther crossing
// runs off the right edge, its time still written beside it).
std::int64_t drawnUntil(std::int64_t fromS, std::int64_t toS, const QList<TrendProjection>& projections);

// One drawn line: a reading (or the reflected share when reading < 0) with its colour, scale
// (whole value per unit) and axis.
struct TrendLine {
    int reading = 0;  // Reading, or -1 for the reflected share in percent
    QString label;
    QColor color;
    double scale = 1.0;  // whole value / scale = value in the unit
    bool rightAxis = false;
};

class TrendChart : public QChartView {
    Q_OBJECT
public:
    TrendChart(const QString& title, const QString& unit, QList<TrendLine> lines, const QString& rightUnit = {},
               QWidget* parent = nullptr);

    void setData(const BucketQuery* data, std::int64_t fromS, std::int64_t toS, const QList<JournalEvent>* marks);
    const QList<TrendLine>& lines() const { return lines_; }
    QString title() const;
    // The number of unbroken runs of the mean line drawn last (a gap splits one in two).
    int runCount() const;
    // The value of a line in a bucket, in its unit.
    static double value(const TrendLine& line, const Record& r, int which /* 0 min, 1 mean, 2 max */);
    std::int64_t timeAt(double x) const;
    double xOf(std::int64_t timeS) const;
    QValueAxis* valueAxis() const { return valueAxis_; }

    // The early warnings of this chart's lines, drawn dashed; the segments of the last paint.
    void setProjections(const QList<TrendProjection>& projections);
    const QList<TrendProjection>& projections() const { return projections_; }
    QList<QLineF> projectionLines() const;

    std::function<QString(const TrendChart*, std::int64_t)> hoverText;
    std::function<void(std::int64_t, std::int64_t)> zoomed;
    std::function<void(double)> panned;
    std::function<void()> reset;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCrossHair(const QPointF& pos);
    void placeTitle();
    // Round ticks for the range and the plot's size (again when the plot is resized).
    void applyTicks();

    QList<TrendLine> lines_;
    QList<TrendProjection> projections_;
    QCategoryAxis* timeAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
    QValueAxis* shareAxis_ = nullptr;
    QLineSeries* anchor_ = nullptr;
    QLineSeries* shareAnchor_ = nullptr;
    TrendPlot* plot_ = nullptr;
    QGraphicsLineItem* crossHair_ = nullptr;
    QGraphicsSimpleTextItem* hoverLabel_ = nullptr;
    QGraphicsRectItem* hoverBack_ = nullptr;
    QGraphicsRectItem* band_ = nullptr;
    QGraphicsSimpleTextItem* title_ = nullptr;
    double dragStart_ = -1;
    std::int64_t fromS_ = 0, toS_ = 1;              // the time axis's range
    double dataLo_ = 0, dataHi_ = 1, shareHi_ = 1;  // the values' range, padded
    bool positive_ = true;                          // the values cannot go below zero
    QSize ticksFor_;                                // the plot's size the ticks were made for
};

}  // namespace txw::history
