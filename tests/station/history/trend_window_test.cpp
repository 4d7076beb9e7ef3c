// The trend window on the offscreen platform, reading a real history file: the ranges and the
// tiers they draw from, a gap drawn as a gap, an alarm mark with its text, zoom, pan and reset
// by mouse, the live range following the clock, and the CSV and PNG exports.
#include "station/history/export_format.h"
#include "station/history/history_store.h"
#include "station/history/view/trend_chart.h"
#include "station/history/view/trend_window.h"
#include "tests/station/history/record_fixture.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QValueAxis>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace txw;
using namespace txw::history;

namespace {

constexpr std::int64_t kNow = 1'797'613'200;  // 2026-12-18 17:00:00 UTC

// Readings are whole numbers in the last digit shown: 9870 is 98.70 MHz and a forward of 50020 is
// 5002.0 W. The 2 is the spread to either side, giving 5001.8 and 5002.2 as lowest and highest,
// and the 4 ends up in the last CSV column.
Record second(std::int64_t start, int forward) {
    return testing::fixedSecond(start, {9870, forward, 30, 250, 480, 120, 75, 40, 41}, 2, 4);
}

}  // namespace

// Qt Test runs initTestCase() first and then the slots in the order declared. They share one
// history file, written once at the start, while each test opens a window of its own, so zoom,
// range and marks do not carry over.
class TrendWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rangesDrawFromTheTierThatFits_data();
    void rangesDrawFromTheTierThatFits();
    void aGapIsDrawnAsAGap_data();
    void aGapIsDrawnAsAGap();
    void alarmMarkWithItsText();
    void aYearOfMarksRunsAcrossTheWholeRange();
    void axesTickOnRoundValues();
    void replayCommandsRunAsWritten();
    void alarmSettingsTriedOnTheRangeShown();
    void replayStartsTheSimulatorThenASecondStation();
    void dragZoomsWheelPansDoubleClickResets();
    void liveRangeFollowsTheClock();
    void csvExportOfAKnownRange();
    void pngExport();
    void exportsFromTheButtonsAreWrittenInTheBackground();
    void missingHistoryShowsAnEmptyChart();
    void forecastDrawnDashedToItsLevel();
    void liveRangeReachesTheCrossing();

private:
    // Without an argument the window reads now_, which no test changes, so the ranges have exact
    // ends. A clock passed in is read through the pointer for as long as the window lives and must
    // outlive it.
    std::unique_ptr<TrendWindow> open(std::int64_t* clockS = nullptr);
    // True when the window reports a redraw within ten seconds after the action.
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
    // The forward reading is 50000 plus the last two digits of the time, so a test can work out
    // the value for a given second. kNow ends in 00, so kNow - 480 has 20 and reads 5002.0 W.
    for (std::int64_t t = kNow - 2400; t < kNow; ++t) {
        if ((t >= kNow - 600 && t < kNow - 480) || t == kNow - 1500) continue;
        seconds.push_back(second(t, 50000 + static_cast<int>(t % 100)));
    }
    // The minutes of the last 40 are grouped from the same seconds, so both tiers agree there. The
    // gap covers two whole minutes and leaves no minute record; the single missing second only
    // leaves its minute one short.
    std::vector<Record> minutes = groupRecords(seconds, 60);
    // Rounded down to a whole minute, as a minute record starts on one. The 400 days reach past
    // the year range, so that range has data at its left end. Forward stays between 4900.0 and
    // 4949.9 W here, which tells these records from the recent ones at 5000 W and above.
    for (std::int64_t m = (kNow - 400LL * 86400) / 60 * 60; m < kNow - 2400; m += 600) {
        Record r = second(m, 49000 + static_cast<int>(m / 60 % 500));
        r.seconds = 60;
        minutes.push_back(r);
    }
    // write() returns something that tests false when all went well, hence the negation.
    QVERIFY(!store->write(seconds, minutes));
}

std::unique_ptr<TrendWindow> TrendWindowTest::open(std::int64_t* clockS) {
    std::int64_t* clock = clockS ? clockS : &now_;
    // The pointer is copied and read afresh at each call, so a test that moves its clock moves the
    // window's time too.
    auto w = std::make_unique<TrendWindow>(path_, [clock] { return *clock * 1000; });
    w->resize(1000, 900);
    w->show();
    return w;
}

// The spy is connected before the action, but wait() counts only signals that arrive once it has
// started. The redraw therefore has to come through the event loop; one sent during the action
// itself would leave this waiting for the full ten seconds and returning false. With an empty
// action it waits for the next redraw, such as the first after opening.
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
    // The end of a range is exclusive, so one second past the clock takes in the current second.
    // The live range thus runs from kNow - 899 to kNow + 1, 900 seconds.
    QCOMPARE(w->toS(), kNow + 1);
    const BucketQuery& shown = w->shown();
    QVERIFY(!shown.buckets.empty());
    QVERIFY(static_cast<int>(shown.buckets.size()) <= w->maxBuckets());
    // Bounds the work by the screen: at most two buckets for each pixel of chart width, however
    // long the range.
    QVERIFY(w->maxBuckets() <= 2 * w->charts().first()->width());
    QCOMPARE(shown.width < 60, fromSeconds);
    if (range == int(TrendRange::Hour)) {
        // 40 minutes of seconds, the 20 before them from the minutes.
        QCOMPARE(shown.minutesUntil, kNow - 2400);
        QCOMPARE(shown.widthAt(kNow - 2460), std::int64_t{60});
    }
    // A bucket may begin before the range as long as it ends inside it, so the left edge is tested
    // with the bucket's end and the right edge with its start.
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
    // The live range starts at kNow - 899, after the single missing second at kNow - 1500, so it
    // holds this one gap and no other.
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
    // At wider buckets the missing second would be merged with its neighbours and no bucket would
    // be absent, so the width has to be one second for this row to mean anything.
    if (from != 0) QCOMPARE(w->shown().width, std::int64_t{1});
    // Two runs on every chart, and no bucket inside the gap.
    for (TrendChart* chart : w->charts()) {
        chart->grab();  // paints
        // Two runs mean the line is broken exactly once. A line joined across the gap would give
        // one, and a second break would give three.
        QCOMPARE(chart->runCount(), 2);
    }
    for (const Record& r : w->shown().buckets) QVERIFY(r.start < gapFrom || r.start >= gapTo);
    TrendChart* rf = w->charts().first();
    QVERIFY(w->hoverText(rf, gapFrom).contains(QStringLiteral("no telemetry")));
    // The stored seconds read from 5000.0 to 5009.9 W, so the text starts with 50 whichever second
    // or average is under the cross-hair.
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
    // The source notes what it was asked for, so the test can check that the window wants events
    // for just the range it shows, with both times in UTC.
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
    // A hundred seconds is about a ninth of the range, far enough from the mark that its text must
    // not show.
    QVERIFY(!w->hoverText(rf, kNow - 100).contains(alarm.text));
    // The mark is drawn: a red pixel in the plot at its time.
    const QImage image = rf->grab().toImage();
    // xOf() gives the column in the chart widget, and the image is a grab of that same widget, so
    // the column can be used on the image directly.
    const int x = static_cast<int>(rf->xOf(kNow - 200));
    const QRectF area = rf->chart()->plotArea();
    bool red = false;
    for (int y = static_cast<int>(area.top()) + 2; y < static_cast<int>(area.bottom()); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 80 && c.blue() < 80) red = true;
    }
    QVERIFY(red);
}

void TrendWindowTest::aYearOfMarksRunsAcrossTheWholeRange() {
    // Two years of events, one every 40 minutes, and today's alarm a minute ago; the source
    // answers as the journal does: the newest 500 of what was asked.
    std::vector<JournalEvent> all;
    // Steps of 2400 seconds make 36 events a day, some 13,000 in the year shown. The last stops
    // short of the final hour, leaving today's alarm as the newest by a clear margin.
    for (std::int64_t t = kNow - 2 * 365 * 86400; t < kNow - 3600; t += 2400) {
        JournalEvent e;
        e.time = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
        // Each step raises t / 2400 by one, so every third event is a set command and the others
        // are alarms.
        e.kind = (t / 2400) % 3 == 0 ? QStringLiteral("set.sent") : QStringLiteral("alarm.raised");
        e.text = QStringLiteral("event %1").arg(t);
        all.push_back(e);
    }
    JournalEvent today;
    today.time = QDateTime::fromSecsSinceEpoch(kNow - 60, Qt::UTC);
    today.kind = QStringLiteral("alarm.raised");
    today.text = QStringLiteral("Temperature high: 47.5 C");
    all.push_back(today);
    auto w = open();
    // Five hundred events at 40 minutes apart cover less than 14 days, while a tenth of the year
    // is 36.5 days. One question for the whole year would fill only the last tenth, so the check
    // below passes only if the window asks for the range in pieces.
    w->setEventSource([&all](QDateTime from, QDateTime to) {
        QList<JournalEvent> out;
        // Walks back from the newest event, so the limit of 500 drops the oldest of the span asked
        // for, and the answer is in newest-first order.
        for (auto it = all.rbegin(); it != all.rend() && out.size() < 500; ++it)
            if (it->time >= from && it->time < to) out << *it;
        return out;
    });
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Year); }));
    const std::int64_t from = w->fromS(), span = w->toS() - w->fromS();
    // Every tenth of the year has marks, and the newest is among them.
    std::vector<int> perTenth(10, 0);
    bool sawToday = false;
    for (const JournalEvent& e : w->marks()) {
        const std::int64_t t = e.time.toSecsSinceEpoch();
        QVERIFY(t >= from && t < w->toS());
        // Multiplying before dividing keeps the fraction that integer division would lose. The
        // check above holds t below the end, so the index stays within 0 to 9: the last second of
        // the range gives (span - 1) * 10 / span, which is 9.
        ++perTenth[static_cast<std::size_t>((t - from) * 10 / span)];
        sawToday = sawToday || e.text == today.text;
    }
    for (int i = 0; i < 10; ++i) QVERIFY2(perTenth[i] > 0, qPrintable(QStringLiteral("no marks in tenth %1").arg(i)));
    QVERIFY(sawToday);
    // Drawn at both ends of the plot; the cross-hair names the newest of a crowded column.
    TrendChart* rf = w->charts().first();
    const QImage image = rf->grab().toImage();
    const QRectF area = rf->chart()->plotArea();
    // Looks in the bottom eight rows, and three columns to either side to allow for rounding of
    // the position. Either colour will do, since the events near a given place may be of both
    // kinds.
    auto markedNear = [&](double x) {
        for (int dx = -3; dx <= 3; ++dx)
            for (int y = static_cast<int>(area.bottom()) - 8; y < static_cast<int>(area.bottom()); ++y) {
                const QColor c = image.pixelColor(static_cast<int>(x) + dx, y);
                const bool red = c.red() > 150 && c.green() < 80 && c.blue() < 80;
                const bool blue = c.blue() > 150 && c.red() < 80;
                if (red || blue) return true;
            }
        return false;
    };
    // One day into the year rather than its very start, so that events are sure to lie around the
    // column looked at.
    QVERIFY(markedNear(rf->xOf(from + 86400)));
    QVERIFY(markedNear(rf->xOf(kNow - 60)));
    // The window is 1000 pixels wide, so one column of a year stands for more than eight hours, a
    // dozen events or more. The text must name today's alarm, sum up others as more events, and
    // stay under 15 line breaks instead of listing them all.
    const QString hover = w->hoverText(rf, kNow - 60);
    QVERIFY2(hover.contains(today.text), qPrintable(hover));
    QVERIFY(hover.contains(QStringLiteral("more event")));
    QVERIFY(hover.count(QLatin1Char('\n')) < 15);
}

void TrendWindowTest::axesTickOnRoundValues() {
    auto w = open();
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Day); }));
    for (TrendChart* chart : w->charts()) {
        auto* time = qobject_cast<QCategoryAxis*>(chart->chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(time);
        QVERIFY(time->count() >= 2);
        for (const QString& label : time->categoriesLabels()) {
            // A zero-width space does not show on screen but would spoil the comparison of the
            // label's ending, so it is taken out first.
            const QString shown = QString(label).remove(QChar(0x200B));
            QVERIFY2(shown.endsWith(QStringLiteral(":00")) || shown.endsWith(QLatin1Char('.')), qPrintable(shown));
        }
        QValueAxis* value = chart->valueAxis();
        QCOMPARE(value->tickType(), QValueAxis::TicksDynamic);
        // With dynamic ticks the interval decides where the lines fall. The axis must be a whole
        // number of intervals long and start on a multiple of one: 0 to 60 by 20 gives 3 steps and
        // passes, 0 to 50 by 20 gives 2.5 and fails. The tolerance is for intervals such as 0.1,
        // which have no exact binary form.
        const double steps = (value->max() - value->min()) / value->tickInterval();
        QVERIFY2(std::fabs(steps - std::round(steps)) < 1e-6, qPrintable(chart->title()));
        QVERIFY2(
            std::fabs(value->min() / value->tickInterval() - std::round(value->min() / value->tickInterval())) < 1e-6,
            qPrintable(chart->title()));
    }
}

void TrendWindowTest::replayCommandsRunAsWritten() {
    // Stand-ins for the programs, in a folder whose name needs quoting, write down the
    // arguments they got; the history's path has a blank, a quote and a dollar sign.
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("bin dir"));
    QVERIFY(QDir().mkpath(folder));
    for (const char* name : {"txsim", "txwatch"}) {
        QFile stub(folder + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        // Each argument goes on a line of its own, so the line number is the argument's index. The
        // XDG variables follow after the last argument, and a settings file that is not there is
        // passed over quietly.
        stub.write(QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT/") + name +
                   "\"\nenv | grep '^XDG_' | sort >> \"$OUT/" + name +
                   "\"\ncp \"$XDG_CONFIG_HOME/Vesk/Vesk.conf\" \"$OUT/conf\" 2>/dev/null\n");
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString history = root.filePath(QStringLiteral("it's $HOME history.db"));
    const QString script = replayCommands(history, kNow - 900, kNow, folder);
    QVERIFY2(script.contains(QStringLiteral("--speed 20")), qPrintable(script));
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OUT"), root.path());
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    sh.setProcessEnvironment(env);
    // The added wait keeps the shell running until programs started in the background have ended,
    // so their files are complete before the test reads them.
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script + QStringLiteral("wait\n")});
    QVERIFY(sh.waitForFinished(30000));
    QCOMPARE(sh.exitCode(), 0);
    // A file that cannot be opened gives an empty list, so the size is checked before elements are
    // taken by index.
    auto lines = [&](const char* name) {
        QFile f(root.filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')) : QStringList();
    };
    const QStringList sim = lines("txsim");
    QVERIFY2(sim.size() >= 10, qPrintable(sim.join(QLatin1Char('|'))));
    QCOMPARE(sim[0], QStringLiteral("serial"));
    QCOMPARE(sim[1], QStringLiteral("--link"));
    QVERIFY(sim[2].endsWith(QStringLiteral("/ttyTX")));
    // The path must arrive as one argument with $HOME still spelled out. Unquoted, the blanks
    // would split it and shift every index after it.
    QCOMPARE(sim[4], history);
    QCOMPARE(sim[6], QStringLiteral("2026-12-18T16:45:00+00:00"));
    QCOMPARE(sim[8], QStringLiteral("2026-12-18T17:00:00+00:00"));
    const QStringList station = lines("txwatch");
    // The simulator's line and the second station's settings sit side by side in one folder: a
    // line at X/ttyTX goes with settings in X/config.
    QVERIFY(station.join(QLatin1Char('\n')).contains(QFileInfo(sim[2]).path() + QStringLiteral("/config")));
    // The second station's settings put it on the simulator's line.
    const QSettings conf(root.filePath(QStringLiteral("conf")), QSettings::IniFormat);
    // The three values work together: the serial line is on, its port is number 1, and the entry
    // Ports/1 holds the path the simulator was given for its link.
    QCOMPARE(conf.value(QStringLiteral("Setting/CommON")).toString(), QStringLiteral("1"));
    QCOMPARE(conf.value(QStringLiteral("Setting/Comm Port")).toString(), QStringLiteral("1"));
    QCOMPARE(conf.value(QStringLiteral("Ports/1")).toString(), sim[2]);
}

void TrendWindowTest::replayStartsTheSimulatorThenASecondStation() {
    // Stand-ins: the simulator says it is ready and writes down its arguments; the station
    // writes down its profile and the settings it finds there, then waits to be stopped.
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray out = QFile::encodeName(root.path());
    // The third argument is the link's path, which the stub repeats in its ready line. exec turns
    // the shell into the sleep, so the process the window started is the one it stops and no child
    // is left running.
    const QByteArray sim = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out +
                           "/sim.args'\necho \"ready $3\"\necho 'at 2026-12-18T17:45:00+00:00'\nexec sleep 30\n";
    // The test waits for station.env to appear. Writing it under another name and renaming it last
    // means that, once it is there, it is whole and station.conf has already been copied.
    const QByteArray station = "#!/bin/sh\necho \"$XDG_CONFIG_HOME\" > '" + out +
                               "/station.env.tmp'\ncp \"$XDG_CONFIG_HOME/Vesk/Vesk.conf\" '" + out +
                               "/station.conf'\nmv '" + out + "/station.env.tmp' '" + out +
                               "/station.env'\nexec sleep 30\n";
    for (const auto& [name, text] : {std::pair{"txsim", sim}, std::pair{"txwatch", station}}) {
        QFile stub(folder + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        stub.write(text);
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    auto w = open();
    w->setProgramFolder(folder);
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Hour); }));
    w->startReplay();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(root.filePath(QStringLiteral("station.env"))), 20000);
    // 17:45 lies outside the hour shown, so this time can only have come from the line the
    // simulator printed.
    QTRY_VERIFY_WITH_TIMEOUT(w->statusText().contains(QStringLiteral("Replaying: 2026-12-18T17:45:00")), 20000);
    QFile args(root.filePath(QStringLiteral("sim.args")));
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QStringList a = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'));
    QVERIFY(a.size() >= 10);
    QCOMPARE(a[0], QStringLiteral("serial"));
    QCOMPARE(a[4], path_);
    QCOMPARE(QDateTime::fromString(a[6], Qt::ISODate).toSecsSinceEpoch(), w->fromS() - 60);  // a minute's lead
    QCOMPARE(QDateTime::fromString(a[8], Qt::ISODate).toSecsSinceEpoch(), w->toS());
    QCOMPARE(a[10], QStringLiteral("20"));
    QFile env(root.filePath(QStringLiteral("station.env")));
    QVERIFY(env.open(QIODevice::ReadOnly));
    const QString config = QString::fromUtf8(env.readAll()).trimmed();
    // The station must run with the settings folder next to the simulator's link, not with the
    // user's own.
    QCOMPARE(QFileInfo(a[2]).path() + QStringLiteral("/config"), config);
    const QSettings conf(root.filePath(QStringLiteral("station.conf")), QSettings::IniFormat);
    QCOMPARE(conf.value(QStringLiteral("Ports/1")).toString(), a[2]);
    QCOMPARE(conf.value(QStringLiteral("Setting/CommON")).toString(), QStringLiteral("1"));
    // Stopping ends both and removes the throwaway profile.
    const QString profile = QFileInfo(config).path();
    QVERIFY(QFileInfo::exists(profile));
    w->stopReplay();
    // Checked straight after the call with no waiting, so the folder has to be gone by the time
    // stopReplay() returns.
    QVERIFY(!QFileInfo::exists(profile));
}

void TrendWindowTest::alarmSettingsTriedOnTheRangeShown() {
    // The station's own profile is a temporary one: no journal, the built-in alarm settings.
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(profile.filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(profile.filePath(QStringLiteral("state"))));
    auto w = open();
    // The real programs are used here, not stubs; the test's environment says which folder they
    // are in.
    w->setProgramFolder(qEnvironmentVariable("TXWATCH_BIN_DIR"));
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Live); }));
    // The result arrives later by signal, so the spy is set up before the call and then given up
    // to 30 seconds.
    QSignalSpy shown(w.get(), &TrendWindow::whatIfShown);
    w->tryAlarmSettings(QString());
    QVERIFY(shown.wait(30000));
    const QString text = shown.first().first().toString();
    // The two minutes without telemetry ten minutes ago, and nothing in the journal's column.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("telemetry +raised +\\S+ +-"))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("JOURNAL")), qPrintable(text));
    // The folder these point to is deleted when this test returns, so later tests must not inherit
    // them.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_STATE_HOME");
}

void TrendWindowTest::dragZoomsWheelPansDoubleClickResets() {
    auto w = open();
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Hour); }));
    TrendChart* chart = w->charts().at(1);
    const QRectF area = chart->chart()->plotArea();
    const QPoint a(static_cast<int>(area.left() + area.width() * 0.5), static_cast<int>(area.center().y()));
    const QPoint b(static_cast<int>(area.left() + area.width() * 0.75), a.y());
    // Taken before the drag, because the zoom changes which time each pixel stands for. Half to
    // three quarters of an hour's plot is about 900 seconds, hence the limit of 1000 below.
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
        // An angle of -120 is one notch of an ordinary wheel. It moves the range later by a tenth
        // of its span, about 90 seconds here, and leaves the span as it was.
        QWheelEvent wheel(QPointF(a), chart->viewport()->mapToGlobal(QPointF(a)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart->viewport(), &wheel);
    }));
    QCOMPARE(w->fromS(), expectFrom + span / 10);
    QCOMPARE(w->toS() - w->fromS(), span);

    QVERIFY(redrawn(*w, [&] { QTest::mouseDClick(chart->viewport(), Qt::LeftButton, {}, a); }));
    // The double click returns to the hour picked before the drag, undoing zoom and pan together.
    QCOMPARE(w->fromS(), kNow - 3599);
    QCOMPARE(w->toS(), kNow + 1);
}

void TrendWindowTest::liveRangeFollowsTheClock() {
    std::int64_t clock = kNow;
    auto w = open(&clock);
    // Nothing to do but wait for the first drawing; without a choice of range the window opens on
    // the live one.
    QVERIFY(redrawn(*w, [] {}));
    QCOMPARE(w->toS(), kNow + 1);
    clock += 3;
    // No call tells the window that the clock moved; it has to notice by itself within five
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(w->toS(), kNow + 4, 5000);
    // Another range holds still.
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Day); }));
    clock += 3;
    QTest::qWait(1200);
    // The day was drawn with the clock at kNow + 3 and so ends at kNow + 4. qWait() runs the event
    // loop, so a timer that moved this range would have had its chance.
    QCOMPARE(w->toS(), kNow + 4);
    // Following the history's writes: still until the next write.
    w->followWrites();
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Live); }));
    QCOMPARE(w->toS(), kNow + 7);
    clock += 3;
    QTest::qWait(1200);
    QCOMPARE(w->toS(), kNow + 7);
    // By now the clock is at kNow + 9. The range stayed at kNow + 7 until this call, which brings
    // its end to kNow + 10.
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
    // The two missing seconds have no row at all, not an empty one. The rows are for kNow - 480
    // and kNow - 479, whose forward readings are 5002.0 and 5002.1 W, each reading written as
    // lowest, average and highest. The +00:00 depends on the time zone set in main().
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
    // Reading the file back shows that it decodes as an image; one that is absent or broken would
    // give a null QImage.
    QImage image(file);
    QVERIFY(!image.isNull());
    QVERIFY(image.height() > 5 * 100);  // all five charts
    QVERIFY(image.width() > 500);
}

// The buttons' way: the file is written off the window's thread and the status line says so.
void TrendWindowTest::exportsFromTheButtonsAreWrittenInTheBackground() {
    auto w = open();
    QVERIFY(redrawn(*w, [&] { w->showCustom(kNow - 482, kNow - 478); }));
    const QString csv = dir_.filePath(QStringLiteral("background.csv"));
    const QString direct = dir_.filePath(QStringLiteral("direct.csv"));
    QString error;
    // The direct export of the same range is the reference the background file must match byte for
    // byte.
    QVERIFY2(w->exportCsv(direct, &error), qPrintable(error));
    w->exportCsvInBackground(csv);
    // The status line changes only after the call has returned, so it is polled. Once it reports
    // the file as written, the file must be complete, since it is read right away.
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
    // A failure is reported in the same status line, with the path first and the reason after it,
    // and no file is left behind.
    QTRY_VERIFY(w->statusText().startsWith(nowhere + QStringLiteral(" could not be written: ")));
    QVERIFY(!QFile::exists(nowhere));
}

void TrendWindowTest::missingHistoryShowsAnEmptyChart() {
    TrendWindow w(dir_.filePath(QStringLiteral("none.db")), [] { return kNow * 1000; });
    w.show();
    QVERIFY(redrawn(w, [] {}));
    QVERIFY(w.shown().buckets.empty());
    // The window only reads history: opening it on a path with no file must not create one.
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("none.db"))));
}

// The zone is set before Qt starts, so local time is UTC whatever the machine's setting, and the
// times in the CSV rows and replay arguments can be compared with fixed texts.
int main(int argc, char** argv) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    QApplication app(argc, argv);
    TrendWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

// An early warning on the temperature chart: a dashed line from the reading now to the level
// at the crossing, the live range reaching out to it, the level inside the value axis; the
// other charts draw none, and taking it away gives the live range back.
void TrendWindowTest::forecastDrawnDashedToItsLevel() {
    auto w = open();
    QVERIFY(redrawn(*w, [&] { w->showRange(TrendRange::Live); }));
    TrendProjection p;
    p.reading = Temperature;
    p.fromS = kNow;
    p.fromValue = 25.0;
    p.crossingS = kNow + 600;
    p.level = 45.0;
    p.label = QStringLiteral("45 °C at 17:10");
    w->setProjections({p});
    TrendChart* temperature = nullptr;
    for (TrendChart* chart : w->charts()) {
        // Grabbing paints the chart with the new projections before its lines are read below.
        const QImage image = chart->grab().toImage();
        const bool isTemperature = chart->lines().first().reading == Temperature;
        QCOMPARE(chart->projectionLines().size(), isTemperature ? 1 : 0);
        if (!isTemperature) continue;
        temperature = chart;
        const QRectF area = chart->chart()->plotArea();
        const QLineF line = chart->projectionLines().first();
        // From now to the crossing, both inside the plot, rising to the level.
        QVERIFY(area.adjusted(-1, -1, 1, 1).contains(line.p1()));
        QVERIFY(area.adjusted(-1, -1, 1, 1).contains(line.p2()));
        // The line must end at the crossing's own time, ten minutes past now, not at the edge of
        // the plot.
        QCOMPARE(qRound(line.x2()), qRound(chart->xOf(kNow + 600)));
        // Screen rows count downwards, so a line that rises has the smaller y at its end.
        QVERIFY(line.y2() < line.y1());
        QVERIFY(chart->valueAxis()->max() >= 45.0);
        // Dashed: along the line, stretches of its colour with stretches of background between.
        int on = 0, off = 0;
        // Takes 90 points from 5 to 94 percent of the length, leaving out the ends. A solid line
        // would give almost none off its colour and a missing one none on it, so more than ten of
        // each means dashes.
        for (int i = 5; i < 95; ++i) {
            const QPointF at = line.pointAt(i / 100.0);
            const QColor c = image.pixelColor(at.toPoint());
            (c.red() > 180 && c.green() < 60 && c.blue() > 100 && c.blue() < 180 ? on : off)++;
        }
        QVERIFY2(on > 10 && off > 10, qPrintable(QStringLiteral("%1 on, %2 off").arg(on).arg(off)));
    }
    QVERIFY(temperature);
    w->setProjections({});
    temperature->grab();
    QVERIFY(temperature->projectionLines().isEmpty());
    // With no projection the plot ends at the range's own end again, so kNow + 1 falls on its
    // right edge.
    QCOMPARE(qRound(temperature->xOf(kNow + 1)), qRound(temperature->chart()->plotArea().right()));
}

// How far a range is drawn for its projections: to the crossing and a little more, never more
// than twice its own span, and not at all for a range that does not end where the line starts.
void TrendWindowTest::liveRangeReachesTheCrossing() {
    const auto projection = [](std::int64_t fromS, std::int64_t crossingS) {
        TrendProjection p;
        p.fromS = fromS;
        p.crossingS = crossingS;
        return p;
    };
    // Every case is a live range of 900 seconds, from kNow - 899 to kNow + 1. A crossing 600
    // seconds ahead is drawn to 630, leaving room after it; one 7200 ahead is held to another 900
    // past the end. A line starting at kNow still belongs to a range ending one second later,
    // while one starting a day later does not and leaves the end as it is.
    const struct {
        const char* name;
        QList<TrendProjection> projections;
        std::int64_t expected;
    } cases[] = {
        {"none", {}, kNow + 1},
        {"ten minutes ahead", {projection(kNow, kNow + 600)}, kNow + 630},
        {"the latest of two", {projection(kNow, kNow + 300), projection(kNow, kNow + 600)}, kNow + 630},
        {"beyond the span", {projection(kNow, kNow + 7200)}, kNow + 1 + 900},
        {"a crossing already behind", {projection(kNow, kNow - 10)}, kNow + 1},
        {"a range of the past", {projection(kNow + 86400, kNow + 87000)}, kNow + 1},
    };
    for (const auto& c : cases) QVERIFY2(drawnUntil(kNow + 1 - 900, kNow + 1, c.projections) == c.expected, c.name);
}

#include "trend_window_test.moc"
