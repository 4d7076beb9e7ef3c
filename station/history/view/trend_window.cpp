/*
 * Shows five trend charts over one time range and handles range choice, zoom, export and replay. A
 * change of range ends in query(), which numbers a request and hands it to a worker thread; the
 * worker reads buckets and journal marks, and apply() takes the answer on the main thread if its
 * number is still the latest. Zoom and pan move only the shown range (from_, to_), while the base
 * range keeps where they started. Exports use the buckets last taken in; replays and alarm trials
 * run as separate processes over the shown range.
 */
#include "station/history/view/trend_window.h"

#include <QAction>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "station/history/export_format.h"
#include "station/history/view/trend_chart.h"

namespace txw::history {

// One thread with one read-only connection; a new request replaces a waiting one, and the
// answer is handed to the window on the main thread (or dropped when the window is gone).
class QueryThread {
public:
    // The generation is not used by the thread itself: it travels back with the answer, so that
    // the window can tell an outdated answer from the one it waits for.
    struct Request {
        int generation = 0;
        std::int64_t from = 0, to = 0;
        int maxBuckets = 0;
    };
    using Answer = std::function<void(int generation, BucketQuery result, QList<JournalEvent> marks)>;

    QueryThread(QString path, QPointer<QObject> receiver, Answer answer)
        : path_(std::move(path)),
          receiver_(std::move(receiver)),
          answer_(std::move(answer)),
          thread_([this] { run(); }) {}

    // A request still waiting is dropped, but one being read is finished first, so destroying this
    // object blocks until the current query and its journal reads are done.
    ~QueryThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // The journal's events for the marks, read here with the buckets: the journal's file is a
    // disk like the history's.
    void setEvents(EventSource events) {
        std::lock_guard lock(mutex_);
        events_ = std::move(events);
    }

    // There is one slot, not a queue: if requests 5, 6 and 7 arrive while 4 is being read, only 7
    // is read next. The caller never waits for the disk, as the lock is held just for the copy.
    void ask(const Request& r) {
        {
            std::lock_guard lock(mutex_);
            next_ = r;
        }
        wake_.notify_all();
    }

private:
    // The store is opened, used and closed on this thread alone. It is opened at the first request
    // rather than at construction, and then kept for the following ones.
    void run() {
        std::unique_ptr<HistoryStore> store;
        for (;;) {
            Request r;
            EventSource events;
            {
                // The lock covers only taking the request and copying the event source. Reading
                // happens without it, so ask() and setEvents() on the main thread are not held up
                // by a slow disk.
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || next_.has_value(); });
                // Tested before the request is taken: stopping wins over a request that is still
                // waiting.
                if (stopping_) return;
                r = *next_;
                next_.reset();
                events = events_;
            }
            BucketQuery result;
            // If opening fails, the reason stays in result.error and the empty result is still
            // sent, so the window gets an answer to show. The next request tries to open again.
            if (!store) store = HistoryStore::openReadOnly(path_, &result.error);
            if (store) result = queryBuckets(*store, r.from, r.to, r.maxBuckets);
            // After an error the connection is given up and the next request opens a fresh one. A
            // missing history does not count as a broken connection, so a store that reports it is
            // kept.
            if (result.error.number != 0 && result.error.number != kErrHistoryMissing) store.reset();
            QList<JournalEvent> marks;
            if (events) {
                // The journal caps each answer (keeping the newest): a long range is asked for in
                // slices, so that its marks run across the whole range and not only its end.
                for (const auto& [a, b] : markSlices(r.from, r.to))
                    marks +=
                        events(QDateTime::fromSecsSinceEpoch(a, Qt::UTC), QDateTime::fromSecsSinceEpoch(b, Qt::UTC));
            }
            // Copies for the posted call, which may run after this object is gone and therefore
            // must not capture `this`.
            QPointer<QObject> receiver = receiver_;
            Answer answer = answer_;
            // Posted to the application object instead of the receiver, because the receiver may
            // be destroyed meanwhile. The pointer is tested inside the posted call, on the main
            // thread where the window lives, so the window cannot vanish between the test and the
            // use.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [receiver, answer, generation = r.generation, result = std::move(result),
                 marks = std::move(marks)]() mutable {
                    if (receiver) answer(generation, std::move(result), std::move(marks));
                },
                Qt::QueuedConnection);
        }
    }

    QString path_;
    // Guards the answer callback, which in this window captures a bare `this`: the callback runs
    // only while this pointer is still set.
    QPointer<QObject> receiver_;
    Answer answer_;
    // Guards next_, events_ and stopping_, which both threads touch. The path, receiver and answer
    // are set before the thread starts and not changed afterwards, so they are read without it.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> next_;
    EventSource events_;
    bool stopping_ = false;
    // Must stay the last member: members are built in the order of declaration, and run() uses the
    // mutex, the condition and the slot as soon as the thread starts.
    std::thread thread_;
};

// Cuts the range into equal slices of about six hours, at least one and at most sixty. A day gives
// 86400 / 21600 = 4 slices; fifteen minutes gives 0, raised to 1; thirty days would give 120, so
// it is cut into 60 slices of twelve hours. An empty or reversed range gives no slices, hence no
// marks.
std::vector<std::pair<std::int64_t, std::int64_t>> markSlices(std::int64_t fromS, std::int64_t toS) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    if (toS <= fromS) return out;
    constexpr std::int64_t kSliceSeconds = 6 * 3600;
    constexpr std::int64_t kMostSlices = 60;
    const std::int64_t slices = std::clamp<std::int64_t>((toS - fromS) / kSliceSeconds, 1, kMostSlices);
    // Each edge is computed from the whole range and not by adding up a rounded slice length. So
    // one slice ends exactly where the next begins, and the last one ends at toS even when the
    // division leaves a remainder.
    for (std::int64_t i = 0; i < slices; ++i)
        out.emplace_back(fromS + (toS - fromS) * i / slices, fromS + (toS - fromS) * (i + 1) / slices);
    return out;
}

namespace {

// In pixels. Five charts need at least 550 of them, plus the spacing between; below that the
// scroll area starts to scroll.
constexpr int kChartLeastHeight = 110;

struct RangeChoice {
    TrendRange range;
    const char* caption;
    std::int64_t seconds;
};
// The buttons are made in this order, and showRange() uses the index in this table as the index of
// the button, so the two must stay in step. Custom has no entry, because it has neither a button
// nor a fixed length.
constexpr RangeChoice kRanges[] = {
    {TrendRange::Live, "15 min (live)", 15 * 60}, {TrendRange::Hour, "1 hour", 3600},
    {TrendRange::Day, "24 hours", 86400},         {TrendRange::Week, "7 days", 7 * 86400},
    {TrendRange::Month, "30 days", 30 * 86400},   {TrendRange::Year, "1 year", 365 * 86400},
};

// Seconds are shown for spans up to and including one day; on longer ones the minute is enough.
QString clockText(std::int64_t s, std::int64_t span) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(s);
    return t.toString(span <= 86400 ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

// The order matters at the end: showRange() runs the first query, which needs the charts, the date
// fields, the button group and the query thread to exist already.
TrendWindow::TrendWindow(QString historyPath, Clock clock, QWidget* parent)
    : QWidget(parent), path_(std::move(historyPath)), clock_(std::move(clock)) {
    setWindowTitle(tr("Trends"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // A button group is exclusive by default, so checking one range button releases the others;
    // showCustom() has to lift that for a moment.
    group_ = new QButtonGroup(this);
    for (const RangeChoice& choice : kRanges) {
        auto* button = new QToolButton;
        button->setText(tr(choice.caption));
        button->setCheckable(true);
        group_->addButton(button);
        rangeButtons_ << button;
        bar->addWidget(button);
        const TrendRange range = choice.range;
        connect(button, &QToolButton::clicked, this, [this, range] { showRange(range); });
    }
    bar->addSpacing(12);
    customFrom_ = new QDateTimeEdit;
    customTo_ = new QDateTimeEdit;
    for (QDateTimeEdit* edit : {customFrom_, customTo_}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
    }
    auto* custom = new QPushButton(tr("&Show"));
    bar->addWidget(new QLabel(tr("From")));
    bar->addWidget(customFrom_);
    bar->addWidget(new QLabel(tr("to")));
    bar->addWidget(customTo_);
    bar->addWidget(custom);
    connect(custom, &QPushButton::clicked, this, [this] {
        showCustom(customFrom_->dateTime().toSecsSinceEpoch(), customTo_->dateTime().toSecsSinceEpoch());
    });
    bar->addStretch();
    auto* csv = new QPushButton(tr("Export &CSV…"));
    auto* png = new QPushButton(tr("Export &PNG…"));
    bar->addWidget(csv);
    bar->addWidget(png);
    connect(csv, &QPushButton::clicked, this, &TrendWindow::exportCsvDialog);
    connect(png, &QPushButton::clicked, this, &TrendWindow::exportPngDialog);
    layout->addLayout(bar);

    // The charts share the height; on a screen too low for all five at their least, they scroll.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* chartsBox = new QWidget;
    auto* chartsLayout = new QVBoxLayout(chartsBox);
    chartsLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(chartsBox);
    const QColor blue(30, 100, 200), red(210, 50, 40), green(40, 150, 60), orange(220, 130, 20), violet(130, 60, 170);
    // The fourth value of a line is its scale: a stored 1234 with scale 10 is drawn as 123.4. The
    // reflected share is no stored reading, so it carries -1 and goes to the right-hand axis, in
    // percent.
    charts_ << new TrendChart(tr("RF power"), tr("W"),
                              {{Forward, tr("Forward"), blue, 10.0, false},
                               {Reflected, tr("Reflected"), red, 10.0, false},
                               {-1, tr("Reflected share"), orange, 1.0, true}},
                              tr("%"));
    charts_ << new TrendChart(tr("Temperature"), tr("°C"), {{Temperature, tr("Temperature"), red, 10.0, false}});
    charts_ << new TrendChart(
        tr("Supply"), tr("V, A"),
        {{Supply, tr("Voltage (V)"), blue, 10.0, false}, {Current, tr("Current (A)"), green, 10.0, false}});
    charts_ << new TrendChart(tr("Modulation and audio"), tr("level"),
                              {{Modulation, tr("Modulation"), violet, 1.0, false},
                               {AudioLeft, tr("Audio left"), blue, 1.0, false},
                               {AudioRight, tr("Audio right"), green, 1.0, false}});
    charts_ << new TrendChart(tr("Frequency"), tr("MHz"), {{Frequency, tr("Frequency"), blue, 100.0, false}});
    for (TrendChart* chart : charts_) {
        chart->setMinimumHeight(kChartLeastHeight);
        // The charts know nothing of the window: they report the mouse through these callbacks,
        // and the window changes the range for all of them together, so their time axes stay
        // aligned.
        chart->hoverText = [this](const TrendChart* c, std::int64_t at) { return hoverText(c, at); };
        chart->zoomed = [this](std::int64_t a, std::int64_t b) { zoomTo(a, b); };
        chart->panned = [this](double f) { pan(f); };
        chart->reset = [this] { resetZoom(); };
        chartsLayout->addWidget(chart, 1);
    }
    layout->addWidget(scroll, 1);
    status_ = new QLabel;
    layout->addWidget(status_);
    restoreSize();

    programFolder_ = QCoreApplication::applicationDirPath();
    // Right-click on a chart: the range shown, played again or tried with other alarm settings.
    auto* replay = new QAction(tr("Replay this range…"), this);
    auto* whatIf = new QAction(tr("Try alarm settings on this range…"), this);
    connect(replay, &QAction::triggered, this, &TrendWindow::showReplayCommands);
    connect(whatIf, &QAction::triggered, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, tr("Alarm settings to try"), QString(),
                                                          tr("Settings files (*.conf *.ini);;All files (*)"));
        if (!file.isEmpty()) tryAlarmSettings(file);
    });
    // All charts share the same two actions, since both work on the window's range and not on a
    // single chart.
    for (TrendChart* chart : charts_) {
        chart->setContextMenuPolicy(Qt::ActionsContextMenu);
        chart->addAction(replay);
        chart->addAction(whatIf);
    }

    liveTimer_.setInterval(1000);
    connect(&liveTimer_, &QTimer::timeout, this, &TrendWindow::refreshLive);
    // The callback may capture a bare `this`, because the query thread calls it on the main thread
    // and only after testing the guarded pointer passed beside it.
    queries_ = std::make_unique<QueryThread>(path_, QPointer<QObject>(this),
                                             [this](int generation, BucketQuery result, QList<JournalEvent> marks) {
                                                 apply(generation, std::move(result), std::move(marks));
                                             });
    showRange(TrendRange::Live);
}

// The size has to be stored while the widget still has one, and the replay's processes have to end
// before the members they report to are gone. This can take several seconds if they are slow to
// stop.
TrendWindow::~TrendWindow() {
    saveSize();
    stopReplay();
}

// Also called when nothing runs: missing processes are skipped, and resetting an empty profile
// does nothing. A process that has ended by itself still has its object, which is deleted here
// too.
void TrendWindow::stopReplay() {
    // The second station first, asked to end as at a shutdown, then the simulator; both before
    // their throwaway profile goes.
    for (QProcess* p : {replayStation_.data(), replaySim_.data()}) {
        if (!p) continue;
        p->disconnect(this);  // its end is no news now
        // Each process gets up to five seconds to end by itself before it is killed. Deleting the
        // QProcess then waits until a killed one is really gone, so nothing writes into the
        // profile when its folder is removed.
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
        }
        delete p;
    }
    replayProfile_.reset();
}

// The size is kept beside the history file, so each history folder remembers a window size of its
// own.
QString TrendWindow::sizeFile() const {
    return QFileInfo(path_).absoluteDir().filePath(QStringLiteral("trend-window.ini"));
}

// Cuts the wanted size to the screen less the frame, then applies the floor. 1100 x 960 on a
// screen of 1024 x 768 with a frame of 16 x 40 becomes 1008 x 728. The floor of 320 x 240 comes
// last and so wins even on a screen that is smaller still.
QSize fittedSize(QSize wanted, const QRect& available, QSize frame) {
    const QSize room = available.size() - frame;
    return wanted.boundedTo(room).expandedTo(QSize(320, 240));
}

void TrendWindow::restoreSize() {
    const QSettings stored(sizeFile(), QSettings::IniFormat);
    QSize wanted = stored.value(QStringLiteral("Window/Size")).toSize();
    // A missing or unreadable entry yields an invalid size, which leads to the default here.
    if (!wanted.isValid()) wanted = QSize(1100, 960);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // The frame is not known before the window is shown: a title bar and a border of the
    // usual size are kept free.
    if (screen) wanted = fittedSize(wanted, screen->availableGeometry(), QSize(16, 40));
    resize(wanted);
}

// Stores nothing until a resize was seen while the window was visible. A window that was built but
// not shown thus leaves the stored size as it was.
void TrendWindow::saveSize() const {
    if (!sizeSeen_) return;
    QSettings stored(sizeFile(), QSettings::IniFormat);
    stored.setValue(QStringLiteral("Window/Size"), size());
}

void TrendWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) sizeSeen_ = true;
}

// Saved on hiding as well as on destruction, since a window may be hidden and shown many times
// before it is destroyed.
void TrendWindow::hideEvent(QHideEvent* event) {
    saveSize();
    QWidget::hideEvent(event);
}

void TrendWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown on a screen smaller than the one the size was kept on: brought within it.
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // Now that the window is shown, the frame is measured instead of assumed as in restoreSize().
    const QSize frame = frameGeometry().size() - size();
    const QSize fitted = fittedSize(size(), available, frame);
    if (fitted != size()) resize(fitted);
    QRect outer = frameGeometry();
    // Moves the window only if part of it lies outside. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp requires; a window wider than the screen is
    // then aligned with its left edge.
    if (!available.contains(outer)) {
        outer.moveLeft(
            std::clamp(outer.left(), available.left(), std::max(available.left(), available.right() - outer.width())));
        outer.moveTop(
            std::clamp(outer.top(), available.top(), std::max(available.top(), available.bottom() - outer.height())));
        move(outer.topLeft());
    }
}

// Sets base and shown range to the last so many seconds, the current one included. The end is
// exclusive, hence the + 1 on both sides: at second 10000 the live range is [9101, 10001), exactly
// 900 seconds. Checking the button emits no click, so this does not call itself again.
void TrendWindow::showRange(TrendRange range) {
    const std::int64_t now = clock_() / 1000;
    for (std::size_t i = 0; i < std::size(kRanges); ++i) {
        if (kRanges[i].range != range) continue;
        range_ = range;
        rangeButtons_[static_cast<int>(i)]->setChecked(true);
        baseFrom_ = from_ = now - kRanges[i].seconds + 1;
        baseTo_ = to_ = now + 1;
    }
    if (range == TrendRange::Live)
        liveTimer_.start();
    else
        liveTimer_.stop();  // (re)starts its wait
    query();
}

// refreshLive() goes through showRange(), which restarts the timer, so each refresh from outside
// puts the next tick off. The five-second tick therefore fires only when no such refresh came in
// that time. A stopped timer stays stopped, since another range than the live one is shown.
void TrendWindow::followWrites() {
    liveTimer_.setInterval(5000);
    if (liveTimer_.isActive()) liveTimer_.start();
}

// Reached from the timer and from the callback that the library's entry returns. It takes the
// range anew from the clock, so base and shown range move forward together.
void TrendWindow::refreshLive() {
    // Zoomed or panned: hold still; hidden: nothing to draw.
    if (range_ != TrendRange::Live || from_ != baseFrom_ || !isVisible()) return;
    showRange(TrendRange::Live);
}

// An empty or reversed range is ignored and the present one stays. The base is set too, so that
// resetZoom() comes back to this range.
void TrendWindow::showCustom(std::int64_t fromS, std::int64_t toS) {
    if (toS <= fromS) return;
    range_ = TrendRange::Custom;
    // An exclusive group does not let its checked button be unchecked, so exclusiveness is lifted
    // while all are released. Otherwise the last range button would stay pressed beside a custom
    // range.
    group_->setExclusive(false);
    for (QAbstractButton* b : rangeButtons_) b->setChecked(false);
    group_->setExclusive(true);
    liveTimer_.stop();
    baseFrom_ = from_ = fromS;
    baseTo_ = to_ = toS;
    query();
}

// The base range is left alone, so a reset can undo the zoom. A drag over 3 seconds from 100 to
// 103 is widened to the right, to 100 to 110.
void TrendWindow::zoomTo(std::int64_t fromS, std::int64_t toS) {
    if (toS - fromS < 10) toS = fromS + 10;  // ten seconds at the closest
    from_ = fromS;
    to_ = toS;
    query();
}

// The fraction is a share of the shown span, negative towards the past: 0.1 of a 900-second range
// moves it by 90 seconds. The shift is cut to whole seconds, so 0.05 of ten seconds gives 0 and no
// query is made.
void TrendWindow::pan(double fraction) {
    const auto shift = static_cast<std::int64_t>(static_cast<double>(to_ - from_) * fraction);
    if (shift == 0) return;
    from_ += shift;
    to_ += shift;
    query();
}

// A named range is taken afresh and so ends at the present time again, which also restarts live
// refreshing. A custom range has fixed ends, and these are restored.
void TrendWindow::resetZoom() {
    if (range_ == TrendRange::Custom) {
        from_ = baseFrom_;
        to_ = baseTo_;
        query();
    } else {
        showRange(range_);
    }
}

// Asks for at most two buckets per pixel of plot width: 1000 pixels give 2000. The floor of 400
// pixels covers a plot that has no useful width yet, giving 800. The first chart is measured for
// all.
int TrendWindow::maxBuckets() const {
    const int pixels = charts_.isEmpty() ? 0 : static_cast<int>(charts_.first()->chart()->plotArea().width());
    return 2 * std::max(pixels, 400);
}

// Also writes the shown range into the From and To fields, so that they follow zooming and
// panning. This starts no second query, because only the Show button acts on them.
void TrendWindow::query() {
    customFrom_->setDateTime(QDateTime::fromSecsSinceEpoch(from_));
    customTo_->setDateTime(QDateTime::fromSecsSinceEpoch(to_));
    queries_->ask({++generation_, from_, to_, maxBuckets()});
}

// Redraws from the buckets and marks already held, without a new query. Only the drawn end of the
// axis may move out to a crossing; to_ stays, so queries and exports are not widened by a
// projection.
void TrendWindow::setProjections(QList<TrendProjection> projections) {
    projections_ = std::move(projections);
    for (TrendChart* chart : charts_) {
        chart->setProjections(projections_);
        chart->setData(&shown_, from_, drawnUntil(from_, to_, projections_), &marks_);
    }
}

void TrendWindow::setEventSource(EventSource events) { queries_->setEvents(std::move(events)); }

// Runs on the main thread, as does everything else that touches shown_ and marks_. The charts are
// given pointers to these two members, so after replacing them every chart gets its data set
// again.
void TrendWindow::apply(int generation, BucketQuery result, QList<JournalEvent> marks) {
    if (generation != generation_) return;  // a newer question is on its way
    shown_ = std::move(result);
    marks_ = std::move(marks);
    for (TrendChart* chart : charts_) chart->setData(&shown_, from_, drawnUntil(from_, to_, projections_), &marks_);
    // A history that does not exist yet is no fault to report: it falls through to the ordinary
    // line, which says that the range holds no telemetry.
    if (shown_.error && shown_.error.number != kErrHistoryMissing)
        status_->setText(shown_.error.describe());
    else
        status_->setText(tr("%1 to %2 · %3 points of %4 s%5")
                             .arg(clockText(from_, to_ - from_), clockText(to_, to_ - from_))
                             .arg(shown_.buckets.size())
                             .arg(shown_.width)
                             .arg(shown_.buckets.empty() ? tr(" · no telemetry in this range") : QString()));
    // Emitted for failed answers too, after the charts and the status line are up to date;
    // outdated answers return above without it.
    emit redrawn();
}

QString TrendWindow::hoverText(const TrendChart* chart, std::int64_t atS) const {
    QStringList lines{QDateTime::fromSecsSinceEpoch(atS).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    const Record* hit = nullptr;
    for (const Record& r : shown_.buckets) {
        // A bucket covers its start but not its end, so a time on the border belongs to the later
        // one. The width is asked for per bucket, not taken as one for the whole range.
        if (r.start <= atS && atS < r.start + shown_.widthAt(r.start)) {
            hit = &r;
            break;
        }
    }
    if (!hit) {
        lines << tr("no telemetry");
    } else {
        for (const TrendLine& line : chart->lines()) {
            // The share is computed rather than stored, so it has no entry of its own for decimals
            // and gets one. It shows the mean alone, while a reading shows its mean with the
            // lowest and highest value.
            const int decimals = line.reading < 0 ? 1 : readingDecimals(line.reading);
            if (line.reading < 0)
                lines << QStringLiteral("%1: %2 %")
                             .arg(line.label)
                             .arg(TrendChart::value(line, *hit, 1), 0, 'f', decimals);
            else
                lines << QStringLiteral("%1: %2 (%3 … %4)")
                             .arg(line.label)
                             .arg(TrendChart::value(line, *hit, 1), 0, 'f', decimals)
                             .arg(TrendChart::value(line, *hit, 0), 0, 'f', decimals)
                             .arg(TrendChart::value(line, *hit, 2), 0, 'f', decimals);
        }
    }
    // A mark within a few pixels of the mouse tells its text.
    // On a long range many share those pixels: the newest few, and how many more.
    const double x = chart->xOf(atS);
    // Points into marks_ without copying, which holds as long as this function runs, since it
    // changes nothing there.
    QList<const JournalEvent*> near;
    for (const JournalEvent& e : marks_)
        if (std::abs(chart->xOf(e.time.toSecsSinceEpoch()) - x) <= 4.0) near << &e;
    std::sort(near.begin(), near.end(), [](const JournalEvent* a, const JournalEvent* b) { return a->time > b->time; });
    constexpr int kShownMarks = 6;
    const QString format = to_ - from_ <= 86400 ? QStringLiteral("HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm");
    for (int i = 0; i < std::min<int>(kShownMarks, near.size()); ++i)
        lines << QStringLiteral("%1 %2").arg(near[i]->time.toLocalTime().toString(format), near[i]->text);
    // With nine marks near the mouse, six are listed and the last line says that three more are
    // there; with six or fewer it is left out.
    if (const auto more = near.size() - kShownMarks; more > 0)
        lines << (more == 1 ? tr("and 1 more event") : tr("and %1 more events").arg(more));
    return lines.join(QLatin1Char('\n'));
}

namespace {

// Writes the whole file or nothing (a save file put in place at the end).
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // The checks run in this order and stop at the first failure. Only commit() puts the new file
    // in place, so a failed open or a short write leaves an existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace

// Writes the buckets as last answered, at their width, not the single records of the history. With
// no buckets the text is just the header line.
QByteArray TrendWindow::csvText() const {
    std::string text = csvHeader() + "\n";
    for (const Record& r : shown_.buckets) text += csvRow(r) + "\n";
    return QByteArray::fromStdString(text);
}

QImage TrendWindow::picture() const {
    // The charts' own positions count, not what the scroll area shows, so charts scrolled out of
    // sight are in the picture too.
    QRect area;
    for (TrendChart* chart : charts_) area = area.united(chart->geometry());
    // An image without size cannot be painted on, so one white pixel stands in when the charts
    // have no area.
    QImage image(area.size().isEmpty() ? QSize(1, 1) : area.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The cast picks QWidget::render(), which the graphics view hides behind a render() of its own
    // that draws only the scene.
    for (TrendChart* chart : charts_)
        static_cast<QWidget*>(chart)->render(&painter, chart->geometry().topLeft() - area.topLeft());
    painter.end();
    return image;
}

bool TrendWindow::exportCsv(const QString& path, QString* error) const { return writeWhole(path, csvText(), error); }

bool TrendWindow::exportPng(const QString& path) const { return picture().save(path, "PNG"); }

// The given function runs on a pool thread and must not touch widgets or the window's members;
// whatever it needs is copied into it beforehand. It returns false and fills the error text on
// failure.
void TrendWindow::writeInBackground(const QString& path, std::function<bool(QString*)> write) {
    // The window keeps drawing while a slow disk takes the file; the line below the charts says
    // when it is there, or why not.
    status_->setText(tr("Writing %1 ...").arg(path));
    // The label may be gone when the writing ends. It is only tested and used in the queued call
    // on the main thread; the file is written either way.
    QPointer<QLabel> status = status_;
    QThreadPool::globalInstance()->start([path, write = std::move(write), status] {
        QString error;
        const bool ok = write(&error);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [status, path, ok, error] {
                if (!status) return;
                status->setText(ok ? tr("Written to %1").arg(path)
                                   : tr("%1 could not be written: %2").arg(path, error));
            },
            Qt::QueuedConnection);
    });
}

void TrendWindow::exportCsvInBackground(const QString& path) {
    // The text is made at the capture, on the main thread, so a refresh during the writing does
    // not change what goes into the file.
    writeInBackground(path, [path, text = csvText()](QString* error) { return writeWhole(path, text, error); });
}

void TrendWindow::exportPngInBackground(const QString& path) {
    // Drawn here (widgets belong to this thread), encoded and written there.
    writeInBackground(path, [path, image = picture()](QString* error) {
        QImageWriter writer(path, "PNG");
        if (writer.write(image)) return true;
        *error = writer.errorString();
        return false;
    });
}

QString TrendWindow::statusText() const { return status_->text(); }

// Single quotes keep spaces, dollars and the like literal in a shell. A quote within the text
// closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text
// becomes '', still a word of its own.
QString shellWord(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {

// Looks in the given folder first, then on the search path. If neither has it, the bare name is
// returned, so that starting it fails with an error that names the program.
QString programPath(const QString& folder, const QString& name) {
    const QString inFolder = folder.isEmpty() ? QString() : QDir(folder).filePath(name);
    if (!inFolder.isEmpty() && QFileInfo(inFolder).isExecutable()) return inFolder;
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? name : onPath;
}

QString isoTime(std::int64_t s) { return QString::fromStdString(isoLocal(s)); }

// A box with text to read and copy, and a button that does what it says when `action` is given.
void showText(QWidget* parent, const QString& title, const QString& text, const QString& actionText = {},
              std::function<void()> action = {}) {
    // The box does not block: show() returns at once, and the box deletes itself when closed. The
    // caller must not keep a pointer to it.
    auto* box = new QDialog(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    auto* layout = new QVBoxLayout(box);
    auto* view = new QPlainTextEdit(text);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::close);
    if (action) {
        QPushButton* run = buttons->addButton(actionText, QDialogButtonBox::AcceptRole);
        QObject::connect(run, &QPushButton::clicked, box, [box, action = std::move(action)] {
            action();
            box->close();
        });
    }
    layout->addWidget(buttons);
    box->resize(760, 420);
    box->show();
}

}  // namespace

// Paths and times go through shellWord(), so the lines can be pasted as they are. In the printf
// line %% yields one percent sign: the file gets Comm%20Port, the ini spelling of the key that
// startReplay() writes as "Comm Port". The closing & leaves the simulator in the background, so
// the shell goes on to the station.
QString replayCommands(const QString& historyPath, std::int64_t fromS, std::int64_t toS, const QString& folder) {
    const QString txsim = shellWord(programPath(folder, QStringLiteral("txsim")));
    const QString txwatch = shellWord(programPath(folder, QStringLiteral("txwatch")));
    QStringList lines{
        QStringLiteral("# Replays %1 to %2 into a second station on a throwaway profile.")
            .arg(isoTime(fromS), isoTime(toS)),
        QStringLiteral("profile=$(mktemp -d) && mkdir -p \"$profile/config/Vesk\""),
        QStringLiteral("printf '[Setting]\\nCommON=1\\nComm%%20Port=1\\n[Ports]\\n1=%s\\n' \"$profile/ttyTX\" "
                       "> \"$profile/config/Vesk/Vesk.conf\""),
        QStringLiteral("%1 serial --link \"$profile/ttyTX\" --replay %2 --from %3 --to %4 --speed 20 &")
            .arg(txsim, shellWord(historyPath), shellWord(isoTime(fromS)), shellWord(isoTime(toS))),
        QStringLiteral("XDG_CONFIG_HOME=\"$profile/config\" XDG_STATE_HOME=\"$profile/state\" %1").arg(txwatch),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TrendWindow::showReplayCommands() {
    showText(this, tr("Replay this range"),
             tr("Run these lines in a terminal: the simulator plays the range shown at twenty recorded seconds a "
                "second, and a second station on a profile of its own watches it (its journal says what it "
                "made of it).\n\n") +
                 replayCommands(path_, from_, to_, programFolder_),
             tr("&Start them"), [this] { startReplay(); });
}

// Does with QSettings and QProcess what replayCommands() spells out for a shell. The profile
// folder is held by a member, because it must last as long as the processes and is removed when
// that member is reset.
void TrendWindow::startReplay() {
    // One replay at a time: a new one ends the last.
    stopReplay();
    replayProfile_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("txwatch-replay-XXXXXX")));
    if (!replayProfile_->isValid()) {
        status_->setText(tr("The replay cannot start: no throwaway profile (%1)").arg(replayProfile_->errorString()));
        return;
    }
    const QString profile = replayProfile_->path();
    const QString link = profile + QStringLiteral("/ttyTX");
    QDir().mkpath(profile + QStringLiteral("/config/Vesk"));
    {
        // The inner scope matters: QSettings writes its file at the latest when it is destroyed,
        // which is thus before the station starts and reads it.
        QSettings conf(profile + QStringLiteral("/config/Vesk/Vesk.conf"), QSettings::IniFormat);
        conf.setValue(QStringLiteral("Setting/CommON"), QStringLiteral("1"));
        conf.setValue(QStringLiteral("Setting/Comm Port"), QStringLiteral("1"));
        conf.setValue(QStringLiteral("Ports/1"), link);
    }
    auto* sim = new QProcess(this);
    auto* station = new QProcess(this);
    replaySim_ = sim;
    replayStation_ = station;
    // Only the station gets the changed environment, which turns its configuration and state
    // towards the profile; the simulator runs with the inherited one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), profile + QStringLiteral("/state"));
    station->setProcessEnvironment(env);
    QPointer<QLabel> status = status_;
    const QString txwatch = programPath(programFolder_, QStringLiteral("txwatch"));
    // The station is started not here but by the simulator's "ready " line, and a repeated line
    // does not start it twice. Only complete lines are read; a half-received one waits for its
    // rest. A line "at 12:00" shows "Replaying: 12:00".
    connect(sim, &QProcess::readyReadStandardOutput, this, [sim, station, status, txwatch] {
        while (sim->canReadLine()) {
            const QString line = QString::fromLocal8Bit(sim->readLine()).trimmed();
            if (line.startsWith(QLatin1String("ready ")) && station->state() == QProcess::NotRunning)
                station->start(txwatch, {});
            else if (line.startsWith(QLatin1String("at ")) && status)
                status->setText(tr("Replaying: %1").arg(line.mid(3)));
        }
    });
    connect(sim, &QProcess::finished, this, [sim, status](int code, QProcess::ExitStatus how) {
        const QString err = QString::fromLocal8Bit(sim->readAllStandardError()).trimmed();
        if (!status) return;
        if (how == QProcess::NormalExit && code == 0)
            status->setText(tr("The replay has ended; the second station goes on until it is closed"));
        else
            status->setText(tr("The replay stopped: %1").arg(err.isEmpty() ? sim->errorString() : err));
    });
    // A program that could not be started emits no finished signal, so this case needs a handler
    // of its own. Other errors are left out here, as a crash also arrives at the handler above.
    connect(sim, &QProcess::errorOccurred, this, [sim, status](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && status)
            status->setText(tr("txsim cannot be started: %1").arg(sim->errorString()));
    });
    // Set before start(), so that a failure reported during the start is not overwritten.
    status_->setText(tr("Starting the replay of %1 to %2 ...").arg(isoTime(from_), isoTime(to_)));
    // No shell takes part, so the arguments are passed unquoted. The playback begins sixty seconds
    // before the shown range.
    sim->start(programPath(programFolder_, QStringLiteral("txsim")),
               {QStringLiteral("serial"), QStringLiteral("--link"), link, QStringLiteral("--replay"), path_,
                QStringLiteral("--from"), isoTime(from_ - 60), QStringLiteral("--to"), isoTime(to_),
                QStringLiteral("--speed"), QStringLiteral("20")});
}

// Without a settings file the option is left out altogether. The title is fixed now, because the
// user may move the range before the program ends.
void TrendWindow::tryAlarmSettings(const QString& settingsFile) {
    auto* run = new QProcess(this);
    QStringList args{QStringLiteral("--from"),    isoTime(from_), QStringLiteral("--to"), isoTime(to_),
                     QStringLiteral("--history"), path_};
    if (!settingsFile.isEmpty()) args << QStringLiteral("--settings") << settingsFile;
    status_->setText(tr("Trying the alarm settings on %1 to %2 ...").arg(isoTime(from_), isoTime(to_)));
    QPointer<QLabel> status = status_;
    const QString title = tr("Alarm settings tried on %1 to %2").arg(isoTime(from_), isoTime(to_));
    // Ends in a text box and whatIfShown() in either case. On success anything from the error
    // channel is added below the output; otherwise the status and the error text are shown.
    connect(run, &QProcess::finished, this, [this, run, status, title](int code, QProcess::ExitStatus how) {
        const QString out = QString::fromLocal8Bit(run->readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(run->readAllStandardError()).trimmed();
        // Deleted later rather than at once, because this code runs inside a signal of that very
        // object.
        run->deleteLater();
        const bool ok = how == QProcess::NormalExit && code == 0;
        const QString text = ok ? (err.isEmpty() ? out : out + QStringLiteral("\n") + err)
                                : tr("txwatch-alarms ended with status %1:\n%2").arg(code).arg(err);
        if (status) status->setText(ok ? tr("Alarm settings tried") : tr("The alarm settings could not be tried"));
        showText(this, title, text);
        emit whatIfShown(text);
    });
    connect(run, &QProcess::errorOccurred, this, [this, run, status](QProcess::ProcessError error) {
        // Other errors return here, since the finished handler deals with a run that did start;
        // acting on both would show two boxes.
        if (error != QProcess::FailedToStart) return;
        const QString text = tr("txwatch-alarms cannot be started: %1").arg(run->errorString());
        run->deleteLater();
        if (status) status->setText(text);
        showText(this, tr("Try alarm settings"), text);
        emit whatIfShown(text);
    });
    run->start(programPath(programFolder_, QStringLiteral("txwatch-alarms")), args);
}

void TrendWindow::exportCsvDialog() {
    // A cancelled dialog returns an empty path, and then nothing is written.
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export CSV"), QStringLiteral("trends.csv"), tr("CSV files (*.csv)"));
    if (!path.isEmpty()) exportCsvInBackground(path);
}

void TrendWindow::exportPngDialog() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export PNG"), QStringLiteral("trends.png"), tr("PNG pictures (*.png)"));
    if (!path.isEmpty()) exportPngInBackground(path);
}

}  // namespace txw::history
