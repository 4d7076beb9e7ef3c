// The charts' ticks: round numbers on the value axes, whole units of local time on the time
// axis, whatever the range's odd ends.
#include "station/history/axis_ticks.h"

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <cstdlib>

using namespace txw::history;

// Qt Test pairs each slot with the `_data` slot of the same name and runs it once per row.
class AxisTicksTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots. The expected labels, the Mondays and the short night hold
    // only in this zone, and `tzset` makes the C library take up the changed variable.
    void initTestCase() {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void valueTicksAreRound_data();
    void valueTicksAreRound();
    void timeTicksOnWholeUnitsOfLocalTime_data();
    void timeTicksOnWholeUnitsOfLocalTime();
};

void AxisTicksTest::valueTicksAreRound_data() {
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<int>("decimals");
    // Values must follow the order of the columns above. A step of 200 would need eight intervals
    // from 4000 to 5600, more than the six allowed, so 250 is taken: six intervals from 4000 to
    // 5500.
    QTest::newRow("forward power") << 4060.4 << 5413.8 << 6 << 250.0 << 4000.0 << 5500.0 << 0;
    QTest::newRow("from zero") << 0.0 << 612.0 << 5 << 200.0 << 0.0 << 800.0 << 0;
    // Both ends already lie on ticks and the four intervals use up the limit, so a rounding error
    // in 98.68 / 0.01 must not push either end out by a step.
    QTest::newRow("frequency") << 98.68 << 98.72 << 4 << 0.01 << 98.68 << 98.72 << 2;
    QTest::newRow("temperature, one interval") << 24.1 << 31.7 << 1 << 20.0 << 20.0 << 40.0 << 0;
    QTest::newRow("a quarter step") << 0.0 << 1.0 << 4 << 0.25 << 0.0 << 1.0 << 2;
    QTest::newRow("below zero") << -3.2 << 4.1 << 4 << 2.5 << -5.0 << 5.0 << 1;
    // A range without height still needs an axis: it is widened upward by one unit, and five steps
    // of 0.2 fill it.
    QTest::newRow("flat") << 50.0 << 50.0 << 5 << 0.2 << 50.0 << 51.0 << 1;
}

void AxisTicksTest::valueTicksAreRound() {
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(int, maxTicks);
    QFETCH(double, step);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(int, decimals);
    const ValueTicks t = valueTicks(lo, hi, maxTicks);
    QVERIFY2(std::fabs(t.step - step) < 1e-9, qPrintable(QString::number(t.step)));
    // A fixed tolerance also works where the expected value is zero, which a relative comparison
    // handles badly.
    QVERIFY2(std::fabs(t.lo - first) < 1e-9, qPrintable(QString::number(t.lo)));
    QVERIFY2(std::fabs(t.hi - last) < 1e-9, qPrintable(QString::number(t.hi)));
    QCOMPARE(t.decimals, decimals);
    QVERIFY(t.lo <= lo && t.hi >= hi);
    // The limit counts intervals, not tick lines: the forward power row has six intervals and thus
    // seven lines. The small slack absorbs a division that does not come out whole.
    QVERIFY((t.hi - t.lo) / t.step <= maxTicks + 1e-9);
}

void AxisTicksTest::timeTicksOnWholeUnitsOfLocalTime_data() {
    QTest::addColumn<QString>("from");  // local (Berlin)
    QTest::addColumn<qint64>("span");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("15 min from an odd second")
        << "2026-12-18T17:01:07" << qint64(900) << 6 << QStringList{"17:05", "17:10", "17:15"};
    // The range ends at 00:01 the next day, so midnight is inside it, and that tick shows the date
    // in place of the hour.
    QTest::newRow("24 h over midnight") << "2026-12-18T00:01:00" << qint64(86400) << 6
                                        << QStringList{"06:00", "12:00", "18:00", "19.12."};
    QTest::newRow("a minute in seconds") << "2026-12-18T23:59:50" << qint64(40) << 5
                                         << QStringList{"00:00:00", "00:00:10", "00:00:20"};
    QTest::newRow("7 days") << "2026-12-14T10:00:00" << qint64(7 * 86400) << 8
                            << QStringList{"15.12.", "16.12.", "17.12.", "18.12.", "19.12.", "20.12.", "21.12."};
    QTest::newRow("30 days in weeks (Mondays)")
        << "2026-11-20T10:00:00" << qint64(30 * 86400) << 6 << QStringList{"23.11.", "30.11.", "07.12.", "14.12."};
    // Monthly ticks would make twelve, so every second month is taken: January to November,
    // exactly six. The January tick carries the year.
    QTest::newRow("a year in months") << "2025-12-19T10:00:00" << qint64(365 * 86400) << 6
                                      << QStringList{"Jan 2026", "Mar", "May", "Nov"};
    // Six hours of real time end at 07:00 on the night the clocks skip 02:00.
    QTest::newRow("the spring's short night")
        << "2026-03-29T00:00:00" << qint64(6 * 3600) << 7 << QStringList{"00:00", "01:00", "03:00", "07:00"};
}

void AxisTicksTest::timeTicksOnWholeUnitsOfLocalTime() {
    QFETCH(QString, from);
    QFETCH(qint64, span);
    QFETCH(int, maxTicks);
    QFETCH(QStringList, labels);
    // The text has no offset, so it is read as local time in the zone set by `initTestCase`.
    const std::int64_t fromS = QDateTime::fromString(from, Qt::ISODate).toSecsSinceEpoch();
    const std::vector<TimeTick> ticks = timeTicks(fromS, fromS + span, maxTicks);
    QStringList got;
    for (const TimeTick& t : ticks) {
        got << t.label;
        // Both ends are inclusive: in the spring row the 07:00 tick lies exactly at the end of the
        // range.
        QVERIFY(t.atS >= fromS && t.atS <= fromS + span);
        const QTime local = QDateTime::fromSecsSinceEpoch(t.atS).time();
        // Ticks off the whole minute are allowed only for ranges of up to a minute, such as the 40
        // s row.
        QVERIFY2(local.second() == 0 || span <= 60, qPrintable(t.label));
    }
    // Here the limit counts the ticks themselves, unlike the intervals of the value axis.
    QVERIFY(static_cast<int>(ticks.size()) <= maxTicks);
    // The call returns how many labels it removed; zero means that no two ticks read the same.
    QCOMPARE(got.removeDuplicates(), 0);
    // The labels named are among the ticks (a year's or a month's first label may fall on either side).
    for (const QString& label : labels) QVERIFY2(got.contains(label), qPrintable(got.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(AxisTicksTest)
#include "axis_ticks_test.moc"
