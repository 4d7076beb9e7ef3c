// The trend window: the recorded readings as charts, grouped by kind (RF power, temperature,
// supply, modulation and audio, frequency), over a chosen range. Each reading is drawn as its
// mean line over a minimum..maximum band, broken where there was no telemetry; alarms and SETs
// from the journal are marked on the time axis. Queries run on a thread of their own against a
// read-only connection, so the window never waits for the disk.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "station/history/history.h"
#include "station/history/history_store.h"
#include "station/history/trend_module.h"
#include "station/events/journal_event.h"

class QAbstractButton;
class QButtonGroup;
class QDateTimeEdit;
class QLabel;
class QProcess;
class QTemporaryDir;

namespace txw::history {

class TrendChart;
class QueryThread;

enum class TrendRange { Live, Hour, Day, Week, Month, Year, Custom };

// A shell script that replays [fromS, toS) of the history at `historyPath` with txsim on a
// pty into a second station on a throwaway profile, every outside text quoted for the shell.
// `folder` holds the programs (empty: found on the PATH).
QString replayCommands(const QString& historyPath, std::int64_t fromS, std::int64_t toS, const QString& folder);
// `text` as one word of a POSIX shell: in single quotes, a quote inside written '\''.
QString shellWord(const QString& text);

// `wanted` brought within the screen's free area, less a window frame of `frame`.
QSize fittedSize(QSize wanted, const QRect& available, QSize frame);

// The slices a range's marks are asked for in (one for every six hours, at most sixty: a
// year's in six-day slices), covering [fromS, toS) without overlap.
std::vector<std::pair<std::int64_t, std::int64_t>> markSlices(std::int64_t fromS, std::int64_t toS);

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    TrendWindow(QString historyPath, Clock clock, QWidget* parent = nullptr);
    ~TrendWindow() override;

    // The journal's events for the marks; called on the window's query thread, so it must be
    // safe to call from another thread than the one that set it.
    void setEventSource(EventSource events);

    // A range ending now (Live keeps following the clock), or one of the user's own.
    void showRange(TrendRange range);
    void showCustom(std::int64_t fromS, std::int64_t toS);
    // Zoom and pan keep the range's length or narrow it; reset returns to the chosen range.
    void zoomTo(std::int64_t fromS, std::int64_t toS);
    void pan(double fraction);
    void resetZoom();

    // The live range moves on every second by itself. With followWrites() it moves when
    // refreshLive() is called, once per write of the history (every few seconds), and every
    // five seconds when nothing is written (the telemetry stopped): a fifth of the cost.
    void followWrites();
    void refreshLive();

    TrendRange range() const { return range_; }
    std::int64_t fromS() const { return from_; }
    std::int64_t toS() const { return to_; }
    const BucketQuery& shown() const { return shown_; }
    const QList<JournalEvent>& marks() const { return marks_; }
    QList<TrendChart*> charts() const { return charts_; }

    // The range on screen as CSV (the export's columns, one line per bucket), and the charts
    // as one picture.
    bool exportCsv(const QString& path, QString* error) const;
    bool exportPng(const QString& path) const;
    // The same, written on a pool thread so that a slow disk never holds the window (what the
    // export buttons do); the status line says when the file is there, or why it is not.
    void exportCsvInBackground(const QString& path);
    void exportPngInBackground(const QString& path);
    QString statusText() const;

    // The text the cross-hair shows for a time on a chart.
    QString hoverText(const TrendChart* chart, std::int64_t atS) const;

    // The early warnings, each drawn on the chart of its reading; a live range reaches out to
    // the latest crossing so that the line is seen to its end.
    void setProjections(QList<TrendProjection> projections);
    const QList<TrendProjection>& projections() const { return projections_; }

    // Points per chart the next query asks for: two per pixel of the plot's width.
    int maxBuckets() const;

    // The context menu's "Replay this range…": the commands to replay what is shown, in a box
    // to copy them from.
    void showReplayCommands();
    // Its "Start": txsim replays the range shown (from a minute before it, so that the second
    // station is listening when it begins) at speed 20 on a pty in a throwaway profile, and a
    // second station on that profile watches it. The status line follows the replay.
    void startReplay();
    // Ends the replay and its second station, and removes their profile.
    void stopReplay();
    // "Try alarm settings on this range…": runs txwatch-alarms on what is shown with the
    // [Alarms] of `settingsFile` (empty: the station's own) without waiting for it, and shows
    // its table when it is done (whatIfShown()).
    void tryAlarmSettings(const QString& settingsFile);
    // Where txwatch-alarms and txsim are (the program's own folder unless set).
    void setProgramFolder(const QString& folder) { programFolder_ = folder; }
    QString programFolder() const { return programFolder_; }

    // Where the window's size is kept between runs (beside the history file).
    QString sizeFile() const;

signals:
    // A query's answer is drawn.
    void redrawn();
    // The what-if's table (or why there is none) is on the screen.
    void whatIfShown(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restoreSize();
    void saveSize() const;
    void query();
    void apply(int generation, BucketQuery result, QList<JournalEvent> marks);
    void exportCsvDialog();
    void exportPngDialog();
    QByteArray csvText() const;
    QImage picture() const;
    // Runs `write` on a pool thread and says its outcome on the status line.
    void writeInBackground(const QString& path, std::function<bool(QString*)> write);

    QString path_;
    Clock clock_;
    TrendRange range_ = TrendRange::Live;
    std::int64_t from_ = 0, to_ = 0;          // what is shown
    std::int64_t baseFrom_ = 0, baseTo_ = 0;  // the chosen range, for reset
    BucketQuery shown_;
    QList<JournalEvent> marks_;
    QList<TrendProjection> projections_;
    QList<TrendChart*> charts_;
    QButtonGroup* group_ = nullptr;
    QList<QAbstractButton*> rangeButtons_;
    QDateTimeEdit* customFrom_ = nullptr;
    QDateTimeEdit* customTo_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer liveTimer_;
    int generation_ = 0;
    bool sizeSeen_ = false;
    QString programFolder_;
    std::unique_ptr<QTemporaryDir> replayProfile_;
    QPointer<QProcess> replaySim_, replayStation_;  // resized while shown: a size worth keeping
    std::unique_ptr<QueryThread> queries_;
};

}  // namespace txw::history
