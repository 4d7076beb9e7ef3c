// The trend window on the offscreen platform, reading a real history file: the ranges and the
// tiers they draw from, a gap drawn as a gap, an alarm mark with its text, zoom, pan and reset
// by mouse, the live range following the clock, and the CSV and PNG exports.
#include "station/history/export_format.h"
#include "station/history/history_store.h"
#include "station/history/view/trend_chart.h"
#include "station/history/view/trend_window.h"
#include "tests/station/history/record_fixture.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace txw;
using namespace txw::history;

namespace {

constexpr std::int64_t kNow = 1'797'613'200;  // 2026-12-18 17:00:00 UTC

Record second(std::int64_t start, int forward) {
    return testing::fixedSecond(start, {9870, forward, 30, 250, 480, 120, 75, 40, 41}, 2, 4);
}

}  // namespace

class TrendWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rangesDrawFromTheTierThatFits_data();
    void rangesDrawFromTheTierThatFits();
    void aGapIsDrawnAsAGap_data();
    void aGapIsDrawnAsAGap();
    void alarmMarkWithItsText();
    void dragZoomsWheelPansDoubleClickResets();
    void liveRangeFollowsTheClock();
    void csvExportOfAKnownRange();
    void pngExport();
    void exportsFromTheButtonsAreWrittenInTheBackground();
    void missingHistoryShowsAnEmptyChart();

private:
    std::unique_ptr<TrendWindow> open(std::int64_t* clockS = nullptr);
    bool redrawn(TrendWindow& w, const std::function<void()>& action);

    QTemporaryDir dir_;
    QString path_;
    std::int64_t now_ = kNow;
};

void TrendWindowTest::initTestCase() {
    path_ = dir_.filePath(QStringLiteral("history.db"));
    OpenReport report;
    StoreError error;
    auto store = HistoryStore::openForWriting(path_, QStringLiteral("x"), &report, &error);
    QVERIFY(store);
    // The last 40 minutes in seconds with a two-minute gap ten minutes ago and one second
    // missing 25 minutes ago; before them one minute in every ten, back 400 days.
    std::vector<Record> seconds;
    for (std::int64_t t = kNow - 2400; t < kNow; ++t) {
        if ((t >= kNow - 600 && t < kNow - 480) || t == kNow - 1500) continue;
        seconds.push_back(second(t, 50000 + static_cast<int>(t % 100)));
    }
    std::vector<Record> minutes = groupRecords(seconds, 60);
    for (std::int64_t m = (kNow - 400LL * 86400) / 60 * 60; m < kNow - 2400; m += 600) {
        Record r = second(m, 49000 + static_cast<int>(m / 60 % 500));
        r.seconds = 60;
        minutes.push_back(r);
    }
    QVERIFY(!store->write(seconds, minutes));
}

std::unique_ptr<TrendWindow> TrendWindowTest::open(std::int64_t* clockS) {
    std::int64_t* clock = clockS ? clockS : &now_;
    auto w = std::make_unique<TrendWindow>(path_, [clock] { return *clock * 1000; });
    w->resize(1000, 900);
    w->show();
    return w;
}

bool TrendWindowTest::redrawn(TrendWindow& w, const std::function<void()>& action) {
    QSignalSpy spy(&w, &TrendWindow::redrawn);
    action();
    return spy.wait(10000);
}

void TrendWindowTest::rangesDrawFromTheTierThatFits_data() {
    QTest::addColumn<int>("range");
    QTest::addColumn<qint64>("span");
    QTest::addColumn<bool>("fromSeconds");
    QTest::newRow("15 min") << int(TrendRange::Live) << qint64(900) << true;
    QTest::newRow("1 h") << int(TrendRange::Hour) << qint64(3600) << true;
    QTest::newRow("24 h") << int(TrendRange::Day) << qint64(86400) << false;
    QTest::newRow("7 d") << int(TrendRange::Week) << qint64(7 * 86400) << false;
    QTest::newRow("30 d") << int(TrendRange::Month) << qint64(30 * 86400) << false;
    QTest::newRow("1 y") << int(TrendRange::Year) << qint64(365 * 86400) << false;
}

void TrendWindowTest::rangesDrawFromTheTierThatFits() {
    QFETCH(int, range);
    QFETCH(qint64, span);
    QFETCH(bool, fromSeconds);
    auto w = open();
    QVERIFY(redrawn(*w, [&] { w->showRange(static_cast<TrendRange>(range)); }));
    QCOMPARE(w->toS() - w->fromS(), span);
    QCOMPARE(w->toS(), kNow + 1);
    const BucketQuery& shown = w->shown();
    QVERIFY(!shown.buckets.empty());
    QVERIFY(static_cast<int>(shown.buckets.size()) <= w->maxBuckets());
    QVERIFY(w->maxBuckets() <= 2 * w->charts().first()->width());
    QCOMPARE(shown.width < 60, fromSeconds);
    if (range == int(TrendRange::Hour)) {
        // 40 minutes of seconds, the 20 before them from the minutes.
        QCOMPARE(shown.minutesUntil, kNow - 2400);
        QCOMPARE(shown.widthAt(kNow - 2460), std::int64_t{60});
    }
    for (const Record& r : shown.buckets) {
        QVERIFY(r.start + shown.widthAt(r.start) > w->fromS());
        QVERIFY(r.start < w->toS());
    }
}

void TrendWindowTest::aGapIsDrawnAsAGap_data() {
    QTest::addColumn<qint64>("from");  // 0: the live range
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("gapFrom");
    QTest::addColumn<qint64>("gapTo");
    QTest::addColumn<qint64>("seen");
    const auto at = [](std::int64_t ago) { return qint64(kNow - ago); };
    QTest::newRow("two minutes in 15 min") << qint64(0) << qint64(0) << at(600) << at(480) << at(300);
    // Buckets of one second: the one missing bucket alone must break the line.
    QTest::newRow("one bucket") << at(1503) << at(1497) << at(1500) << at(1499) << at(1498);
}

void TrendWindowTest::aGapIsDrawnAsAGap() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, gapFrom);
    QFETCH(qint64, gapTo);
    QFETCH(qint64, seen);
    auto w = open();
    QVERIFY(redrawn(*w, [&] {
        if (from == 0)
            w->showRange(TrendRange::Live);
        else
            w->showCustom(from, to);
    }));
    if (from != 0) QCOMPARE(w->shown().width, std::int64_t{1});
    // Two runs on every chart, and no bucket inside the gap.
    for (TrendChart* chart : w->charts()) {
        chart->grab();  // paints
        QCOMPARE(chart->runCount(), 2);
    }
    for (const Record& r : w->shown().buckets) QVERIFY(r.start < gapFrom || r.start >= gapTo);
    TrendChart* rf = w->charts().first();
    QVERIFY(w->hoverText(rf, gapFrom).contains(QStringLiteral("no telemetry")));
    QVERIFY(w->hoverText(rf, seen).contains(QStringLiteral("Forward: 50")));
}

void TrendWindowTest::alarmMarkWithItsText() {
    auto w = open();
    QDateTime askedFrom, askedTo;
    JournalEvent alarm;
    alarm.time = QDateTime::fromSecsSinceEpoch(kNow - 200, Qt::UTC);
    alarm.kind = QStringLiteral("alarm.raised");
    alarm.text = QStringLiteral("Reflected power high: 95.0 W");
    JournalEvent set;
    set.time = QDateTime::fromSecsSinceEpoch(kNow - 700, Qt::UTC);
    set.kind = QStringLiteral("set.sent");
    set.text = QStringLiteral("SET 98.70 MHz, 5000 W");
    w->setEventSource([&](QDateTime from, QDateTime to) {
        askedFrom = from;
        askedTo = to;
        return QList<JournalEvent>{alarm, set};
    });
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Live); }));
    QCOMPARE(askedFrom.toSecsSinceEpoch(), kNow - 899);
    QCOMPARE(askedTo.toSecsSinceEpoch(), kNow + 1);
    QCOMPARE(askedFrom.timeSpec(), Qt::UTC);
    QCOMPARE(w->marks().size(), 2);
    TrendChart* rf = w->charts().first();
    QVERIFY(w->hoverText(rf, kNow - 200).contains(alarm.text));
    QVERIFY(!w->hoverText(rf, kNow - 100).contains(alarm.text));
    // The mark is drawn: a red pixel in the plot at its time.
    const QImage image = rf->grab().toImage();
    const int x = static_cast<int>(rf->xOf(kNow - 200));
    const QRectF area = rf->chart()->plotArea();
    bool red = false;
    for (int y = static_cast<int>(area.top()) + 2; y < static_cast<int>(area.bottom()); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 80 && c.blue() < 80) red = true;
    }
    QVERIFY(red);
}

void TrendWindowTest::dragZoomsWheelPansDoubleClickResets() {
    auto w = open();
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Hour); }));
    TrendChart* chart = w->charts().at(1);
    const QRectF area = chart->chart()->plotArea();
    const QPoint a(static_cast<int>(area.left() + area.width() * 0.5), static_cast<int>(area.center().y()));
    const QPoint b(static_cast<int>(area.left() + area.width() * 0.75), a.y());
    const std::int64_t expectFrom = chart->timeAt(a.x()), expectTo = chart->timeAt(b.x());
    QVERIFY(redrawn(*w, [&] {
        QTest::mousePress(chart->viewport(), Qt::LeftButton, {}, a);
        QTest::mouseMove(chart->viewport(), b);
        QTest::mouseRelease(chart->viewport(), Qt::LeftButton, {}, b);
    }));
    QCOMPARE(w->fromS(), expectFrom);
    QCOMPARE(w->toS(), expectTo);
    QVERIFY(w->toS() - w->fromS() < 1000);
    QVERIFY(w->shown().width <= 1);  // closer: finer buckets

    const std::int64_t span = w->toS() - w->fromS();
    QVERIFY(redrawn(*w, [&] {
        QWheelEvent wheel(QPointF(a), chart->viewport()->mapToGlobal(QPointF(a)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart->viewport(), &wheel);
    }));
    QCOMPARE(w->fromS(), expectFrom + span / 10);
    QCOMPARE(w->toS() - w->fromS(), span);

    QVERIFY(redrawn(*w, [&] { QTest::mouseDClick(chart->viewport(), Qt::LeftButton, {}, a); }));
    QCOMPARE(w->fromS(), kNow - 3599);
    QCOMPARE(w->toS(), kNow + 1);
}

void TrendWindowTest::liveRangeFollowsTheClock() {
    std::int64_t clock = kNow;
    auto w = open(&clock);
    QVERIFY(redrawn(*w, [] {}));
    QCOMPARE(w->toS(), kNow + 1);
    clock += 3;
    QTRY_COMPARE_WITH_TIMEOUT(w->toS(), kNow + 4, 5000);
    // Another range holds still.
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Day); }));
    clock += 3;
    QTest::qWait(1200);
    QCOMPARE(w->toS(), kNow + 4);
    // Following the history's writes: still until the next write.
    w->followWrites();
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Live); }));
    QCOMPARE(w->toS(), kNow + 7);
    clock += 3;
    QTest::qWait(1200);
    QCOMPARE(w->toS(), kNow + 7);
    QVERIFY(redrawn(*w, [&] { w->refreshLive(); }));
    QCOMPARE(w->toS(), kNow + 10);
}

void TrendWindowTest::csvExportOfAKnownRange() {
    auto w = open();
    // Four seconds around the gap's end: 2026-12-18 16:51:58..16:52:02 UTC, the first two missing.
    QVERIFY(redrawn(*w, [&] { w->showCustom(kNow - 482, kNow - 478); }));
    QCOMPARE(w->range(), TrendRange::Custom);
    QCOMPARE(w->shown().width, std::int64_t{1});
    const QString file = dir_.filePath(QStringLiteral("range.csv"));
    QString error;
    QVERIFY2(w->exportCsv(file, &error), qPrintable(error));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray expected =
        QByteArray::fromStdString(csvHeader()) + "\n" +
        "2026-12-18T16:52:00+00:00,98.68,98.70,98.72,5001.8,5002.0,5002.2,2.8,3.0,3.2,24.8,25.0,25.2,47.8,48.0,48.2,"
        "11.8,12.0,12.2,73,75,77,38,40,42,39,41,43,4\n"
        "2026-12-18T16:52:01+00:00,98.68,98.70,98.72,5001.9,5002.1,5002.3,2.8,3.0,3.2,24.8,25.0,25.2,47.8,48.0,48.2,"
        "11.8,12.0,12.2,73,75,77,38,40,42,39,41,43,4\n";
    QCOMPARE(f.readAll(), expected);
    // An unwritable place is an error with a reason, not a silent success.
    QVERIFY(!w->exportCsv(dir_.filePath(QStringLiteral("no/such/folder/x.csv")), &error));
    QVERIFY(!error.isEmpty());
}

void TrendWindowTest::pngExport() {
    auto w = open();
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Live); }));
    const QString file = dir_.filePath(QStringLiteral("trends.png"));
    QVERIFY(w->exportPng(file));
    QImage image(file);
    QVERIFY(!image.isNull());
    QVERIFY(image.height() > 5 * 150);
    QVERIFY(image.width() > 500);
}

// The buttons' way: the file is written off the window's thread and the status line says so.
void TrendWindowTest::exportsFromTheButtonsAreWrittenInTheBackground() {
    auto w = open();
    QVERIFY(redrawn(*w, [&] { w->showCustom(kNow - 482, kNow - 478); }));
    const QString csv = dir_.filePath(QStringLiteral("background.csv"));
    const QString direct = dir_.filePath(QStringLiteral("direct.csv"));
    QString error;
    QVERIFY2(w->exportCsv(direct, &error), qPrintable(error));
    w->exportCsvInBackground(csv);
    QTRY_COMPARE(w->statusText(), QStringLiteral("Written to ") + csv);
    QFile a(csv), b(direct);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), b.readAll());

    const QString png = dir_.filePath(QStringLiteral("background.png"));
    w->exportPngInBackground(png);
    QTRY_COMPARE(w->statusText(), QStringLiteral("Written to ") + png);
    QVERIFY(!QImage(png).isNull());

    const QString nowhere = dir_.filePath(QStringLiteral("no/such/folder/x.csv"));
    w->exportCsvInBackground(nowhere);
    QTRY_VERIFY(w->statusText().startsWith(nowhere + QStringLiteral(" could not be written: ")));
    QVERIFY(!QFile::exists(nowhere));
}

void TrendWindowTest::missingHistoryShowsAnEmptyChart() {
    TrendWindow w(dir_.filePath(QStringLiteral("none.db")), [] { return kNow * 1000; });
    w.show();
    QVERIFY(redrawn(w, [] {}));
    QVERIFY(w.shown().buckets.empty());
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("none.db"))));
}

int main(int argc, char** argv) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    QApplication app(argc, argv);
    TrendWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "trend_window_test.moc"
