// The history file and its writer thread on a temporary profile: merging a second met twice,
// the chart query across both tiers and a gap, retention in simulated time, a disk that fills
// and empties, files of a newer version or damaged, and a writer killed in a transaction.
#include "station/core/settings_store.h"
#include "station/history/history.h"
#include "station/history/history_store.h"
#include "tests/station/history/record_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace txw;
using namespace txw::history;

namespace {

Record second(std::int64_t start, int forward, int frames = 1) { return testing::flatSecond(start, forward, frames); }

std::unique_ptr<HistoryStore> openFresh(const QString& path) {
    OpenReport report;
    StoreError error;
    auto store = HistoryStore::openForWriting(path, QStringLiteral("stamp"), &report, &error);
    if (!store) qWarning() << error.describe();
    return store;
}

TxStatus frame(int forward) {
    TxStatus s;
    s.onAir = true;
    s.frequencyLocked = true;
    s.raw.valid = true;
    s.raw.freq = 9870;
    s.raw.forward = forward;
    return s;
}

int userVersion(const QString& path) {
    int version = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next()) version = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return version;
}

}  // namespace

class StoreTest : public QObject {
    Q_OBJECT
private slots:
    void aSecondMetTwiceIsMergedNeverReplaced();
    void chartQueryAcrossBothTiersAndAGap();
    void aFreshFileDrawsNothingBeforeItsFirstFrameOrInAGap_data();
    void aFreshFileDrawsNothingBeforeItsFirstFrameOrInAGap();
    void exportStepsAlignToTheirWidth();
    void historyWritesFramesAndTheOpenSecondAtStop();
    void retentionInSimulatedTime();
    void aRetentionChangedWhileRunningIsTakenAtTheNextWrite();
    void fullDiskPausesWithBoundedMemoryAndResumes();
    void newerOrDamagedFileIsMovedAside_data();
    void newerOrDamagedFileIsMovedAside();
    void killedInATransactionOpensCleanly();
    void readOnlyOpenOfAMissingFile();
    void historyPathFromTheSettings_data();
    void historyPathFromTheSettings();
};

void StoreTest::aSecondMetTwiceIsMergedNeverReplaced() {
    QTemporaryDir dir;
    auto store = openFresh(dir.filePath(QStringLiteral("h.db")));
    QVERIFY(store);
    QVERIFY(!store->write({second(100, 50, 2), second(101, 60)}, {}));
    // The clock went back: second 100 comes again with other readings.
    QVERIFY(!store->write({second(100, 40, 3)}, {}));
    StoreError error;
    const auto rows = store->rows(Tier::Seconds, 0, 1000, &error);
    QVERIFY(!error);
    QCOMPARE(rows.size(), std::size_t{2});
    QCOMPARE(rows[0].frames, 5);
    QCOMPARE(rows[0].stats[Forward].min, 40);
    QCOMPARE(rows[0].stats[Forward].max, 50);
    QCOMPARE(rows[0].stats[Forward].sum, std::int64_t{220});
    QCOMPARE(rows[0].seconds, 2);
    QCOMPARE(rows[1].frames, 1);
}

void StoreTest::chartQueryAcrossBothTiersAndAGap() {
    QTemporaryDir dir;
    auto store = openFresh(dir.filePath(QStringLiteral("h.db")));
    QVERIFY(store);
    const std::int64_t b = 1'800'000'000;  // a whole hour
    // Minutes for the whole hour, seconds only for its second half (the first half pruned);
    // ten minutes from b+2400 have no telemetry at all.
    std::vector<Record> seconds, minutes;
    for (std::int64_t t = b; t < b + 3600; ++t) {
        if (t >= b + 2400 && t < b + 3000) continue;
        const Record r = second(t, static_cast<int>(t - b));
        if (t >= b + 1800) seconds.push_back(r);
        minutes = groupRecords(
            [&] {
                auto all = minutes;
                all.push_back(r);
                return all;
            }(),
            60);
    }
    QVERIFY(!store->write(seconds, minutes));

    // 40 minutes in at most 2000 buckets: 2 s wide from the seconds, a minute wide before them.
    const BucketQuery q = queryBuckets(*store, b + 1200, b + 3600, 2000);
    QVERIFY(!q.error);
    QCOMPARE(q.width, std::int64_t{2});
    QCOMPARE(q.buckets.size(), std::size_t{10 + (1800 - 600) / 2});
    QCOMPARE(q.buckets[0].start, b + 1200);
    QCOMPARE(q.buckets[0].frames, 60);
    QCOMPARE(q.buckets[0].stats[Forward].min, 1200);
    QCOMPARE(q.buckets[0].stats[Forward].max, 1259);
    QCOMPARE(q.buckets[9].start, b + 1740);
    QCOMPARE(q.buckets[10].start, b + 1800);
    QCOMPARE(q.buckets[10].frames, 2);
    QCOMPARE(q.buckets[10].stats[Forward].sum, std::int64_t{1800 + 1801});
    for (const Record& r : q.buckets) QVERIFY2(r.start < b + 2400 || r.start >= b + 3000, "a bucket inside the gap");
    for (std::size_t i = 1; i < q.buckets.size(); ++i) QVERIFY(q.buckets[i].start > q.buckets[i - 1].start);

    // A day around it: minute buckets only, the gap left out.
    const BucketQuery day = queryBuckets(*store, b - 43200, b + 43200, 2000);
    QCOMPARE(day.width, std::int64_t{60});
    QCOMPARE(day.buckets.size(), std::size_t{50});
    QCOMPARE(day.buckets.back().stats[Forward].max, 3599);

    // An empty range and a range with no rows.
    QVERIFY(queryBuckets(*store, b, b, 2000).buckets.empty());
    QVERIFY(queryBuckets(*store, b + 7200, b + 8000, 2000).buckets.empty());
}

void StoreTest::aFreshFileDrawsNothingBeforeItsFirstFrameOrInAGap_data() {
    QTest::addColumn<int>("firstOffset");  // seconds into its minute of the first frame
    QTest::addColumn<bool>("oneWrite");    // all in one transaction, or one per second
    QTest::newRow("mid-minute, per second") << 35 << false;
    QTest::newRow("mid-minute, at once") << 28 << true;
    QTest::newRow("on a minute") << 0 << false;
}

void StoreTest::aFreshFileDrawsNothingBeforeItsFirstFrameOrInAGap() {
    // A fresh profile: 20 s of frames, 12 s of silence, 20 s more, written as the writer does
    // (each second with its minute's addition), then the 15-minute live view.
    QFETCH(int, firstOffset);
    QFETCH(bool, oneWrite);
    QTemporaryDir dir;
    auto store = openFresh(dir.filePath(QStringLiteral("h.db")));
    QVERIFY(store);
    const std::int64_t first = 1'800'000'040 / 60 * 60 + firstOffset;
    std::vector<Record> all;
    for (std::int64_t t = first; t < first + 52; ++t)
        if (t < first + 20 || t >= first + 32) all.push_back(second(t, 500));
    if (oneWrite) {
        QVERIFY(!store->write(all, groupRecords(all, 60)));
    } else {
        for (const Record& r : all) {
            Record minute = r;
            minute.start = floorDiv(r.start, 60) * 60;
            QVERIFY(!store->write({r}, {minute}));
        }
    }
    const std::int64_t now = first + 60;
    const BucketQuery q = queryBuckets(*store, now - 899, now + 1, 2000);
    QVERIFY(!q.error);
    QCOMPARE(q.width, std::int64_t{1});
    QCOMPARE(q.buckets.size(), all.size());
    for (const Record& b : q.buckets) {
        const std::int64_t end = b.start + q.widthAt(b.start);
        QVERIFY2(b.start >= first,
                 qPrintable(QStringLiteral("a bucket from %1 s before the first frame").arg(first - b.start)));
        QVERIFY2(end <= first + 20 || b.start >= first + 32,
                 qPrintable(QStringLiteral("a bucket [%1, %2) over the gap").arg(b.start - first).arg(end - first)));
    }

    // A minute pruned in part still fills in from the minutes, a minute wide.
    QVERIFY(store->prune(Tier::Seconds, first + 5, 100) == 5);
    const BucketQuery pruned = queryBuckets(*store, now - 899, now + 1, 2000);
    QVERIFY(!pruned.buckets.empty());
    QCOMPARE(pruned.buckets.front().start, floorDiv(first, 60) * 60);
    QCOMPARE(pruned.widthAt(pruned.buckets.front().start), std::int64_t{60});
}

void StoreTest::exportStepsAlignToTheirWidth() {
    QTemporaryDir dir;
    auto store = openFresh(dir.filePath(QStringLiteral("h.db")));
    QVERIFY(store);
    std::vector<Record> minutes;
    for (std::int64_t m = 0; m < 180; ++m) minutes.push_back(second(3600 * 10 + m * 60, static_cast<int>(m)));
    for (Record& r : minutes) r.seconds = 60;
    QVERIFY(!store->write({}, minutes));
    StoreError error;
    const auto hours = store->steps(3600 * 10 + 1800, 3600 * 13, 3600, &error);
    QVERIFY(!error);
    QCOMPARE(hours.size(), std::size_t{3});
    QCOMPARE(hours[0].start, std::int64_t{36000});  // the step's start, though the range began later
    QCOMPARE(hours[0].frames, 30);
    QCOMPARE(hours[1].stats[Forward].min, 60);
    QCOMPARE(hours[1].stats[Forward].max, 119);
    QCOMPARE(hours[1].seconds, 3600);
}

void StoreTest::historyWritesFramesAndTheOpenSecondAtStop() {
    QTemporaryDir dir;
    std::int64_t now = 1'800'000'000'000;
    HistoryConfig config;
    config.path = dir.filePath(QStringLiteral("state/Vesk/history.db"));
    History history(config, [&now] { return now; });
    QSignalSpy written(&history, &History::written);
    history.start();
    const UpdateSource serial = UpdateSource::Serial;
    const UpdateSource watchdog = UpdateSource::Watchdog;
    for (int i = 0; i < 40; ++i) {  // two seconds at 20 frames/s
        history.onStatusUpdated(frame(100 + i), serial);
        now += 50;
    }
    history.onStatusUpdated(frame(999), watchdog);  // blanked readings never count
    TxStatus blank = frame(999);
    blank.raw.valid = false;
    history.onStatusUpdated(blank, serial);
    history.flush();  // both seconds are over: both go to the writer
    history.waitIdle();
    QTRY_VERIFY(written.count() >= 1);
    history.onStatusUpdated(frame(500), serial);  // opens the next second
    history.stop();

    StoreError error;
    auto store = HistoryStore::openReadOnly(config.path, &error);
    QVERIFY2(store, qPrintable(error.describe()));
    const auto rows = store->rows(Tier::Seconds, 0, now / 1000 + 10, &error);
    QCOMPARE(rows.size(), std::size_t{3});
    QCOMPARE(rows[0].frames, 20);
    QCOMPARE(rows[0].stats[Forward].max, 119);
    QCOMPARE(rows[1].stats[Forward].min, 120);
    QCOMPARE(rows[2].stats[Forward].min, 500);  // written by stop()
    const auto minutes = store->rows(Tier::Minutes, 0, now / 1000 + 60, &error);
    int frames = 0;
    for (const Record& m : minutes) frames += m.frames;
    QCOMPARE(frames, 41);
}

void StoreTest::retentionInSimulatedTime() {
    // Twelve simulated hours at 2 frames/s, keeping seconds for 2 h and minutes for 6 h: the
    // tiers stop growing once full and the file stays at its size.
    QTemporaryDir dir;
    std::int64_t now = 1'800'000'000'000;
    HistoryConfig config;
    config.path = dir.filePath(QStringLiteral("history.db"));
    config.keepSeconds = 2 * 3600;
    config.keepMinutes = 6 * 3600;
    config.pruneStep = 400;
    History history(config, [&now] { return now; });
    history.start();
    const TxStatus status = frame(5000);
    const std::int64_t start = now;
    qint64 sizeAtFull = 0;
    for (int minute = 0; minute < 12 * 60; ++minute) {
        for (int i = 0; i < 120; ++i) {
            history.addReadings(UpdateSource::Serial, status, now);
            now += 500;
        }
        if (minute % 5 == 4) history.flush();  // one transaction per five simulated minutes
        if (minute == 8 * 60) {
            history.waitIdle();
            sizeAtFull = QFileInfo(config.path).size() + QFileInfo(config.path + QStringLiteral("-wal")).size();
        }
    }
    history.flush();
    history.waitIdle();
    const qint64 sizeAtEnd = QFileInfo(config.path).size() + QFileInfo(config.path + QStringLiteral("-wal")).size();
    history.stop();

    StoreError error;
    auto store = HistoryStore::openReadOnly(config.path, &error);
    QVERIFY(store);
    const std::int64_t nowS = now / 1000;
    const auto oldestSecond = store->oldest(Tier::Seconds, &error);
    const auto oldestMinute = store->oldest(Tier::Minutes, &error);
    QVERIFY(oldestSecond && oldestMinute);
    // Pruned up to the last transaction's cutoff (five minutes of slack at most).
    QVERIFY(*oldestSecond >= nowS - 2 * 3600 - 300);
    QVERIFY(*oldestMinute >= nowS - 6 * 3600 - 300);
    // ...and no further: the minutes are kept for their own retention, not the seconds'.
    QVERIFY(*oldestSecond <= nowS - 2 * 3600 + 300);
    QVERIFY(*oldestMinute <= nowS - 6 * 3600 + 300);
    QVERIFY(*oldestMinute > start / 1000);
    const auto seconds = store->rows(Tier::Seconds, 0, nowS + 1, &error);
    QVERIFY(seconds.size() <= std::size_t{2 * 3600 + 300});
    QVERIFY(seconds.size() >= std::size_t{2 * 3600 - 300});
    // Freed pages are reused: four more hours of writing hardly grow the file.
    QVERIFY2(sizeAtEnd <= sizeAtFull * 11 / 10,
             qPrintable(QStringLiteral("%1 then %2").arg(sizeAtFull).arg(sizeAtEnd)));
}

// The settings read again while the station runs: a shorter retention takes effect at the next
// transaction, on the file already open.
void StoreTest::aRetentionChangedWhileRunningIsTakenAtTheNextWrite() {
    QTemporaryDir dir;
    std::int64_t now = 1'800'000'000'000;
    HistoryConfig config;
    config.path = dir.filePath(QStringLiteral("history.db"));
    History history(config, [&now] { return now; });
    history.start();
    const TxStatus status = frame(5000);
    const auto writeFor = [&](int seconds) {
        for (int i = 0; i < seconds * 2; ++i) {
            history.addReadings(UpdateSource::Serial, status, now);
            now += 500;
        }
        history.flush();
        history.waitIdle();
    };
    writeFor(2 * 3600);  // two hours, all kept at the default retention
    StoreError error;
    const auto oldest = [&](Tier tier) {
        auto store = HistoryStore::openReadOnly(config.path, &error);
        return store ? store->oldest(tier, &error) : std::nullopt;
    };
    const std::int64_t startS = 1'800'000'000;
    QCOMPARE(oldest(Tier::Seconds).value_or(0), startS);
    history.setRetention(3600, 90 * 60);  // an hour of seconds, an hour and a half of minutes
    writeFor(60);
    const std::int64_t nowS = now / 1000;
    QVERIFY(oldest(Tier::Seconds).value_or(0) >= nowS - 3600 - 5);
    QVERIFY(oldest(Tier::Minutes).value_or(0) >= nowS - 90 * 60 - 60);
    QVERIFY(oldest(Tier::Minutes).value_or(0) < nowS - 3600);  // the minutes keep their own
    history.stop();
}

void StoreTest::fullDiskPausesWithBoundedMemoryAndResumes() {
    QTemporaryDir dir;
    std::int64_t now = 1'800'000'000'000;
    HistoryConfig config;
    config.path = dir.filePath(QStringLiteral("history.db"));
    config.maxHeldSeconds = 100;
    History history(config, [&now] { return now; });
    QSignalSpy notices(&history, &History::notice);
    history.start();
    auto run = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            history.addReadings(UpdateSource::Tcp, frame(i), now);
            now += 1000;
            if (i % 5 == 4) history.flush();
        }
        history.flush();
        history.waitIdle();
    };
    run(10);
    history.setPageLimit(1);  // the file cannot grow by a page any more
    run(2000);
    QTRY_COMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("history.paused"));
    QVERIFY(notices.at(0).at(1).toString().contains(QString::number(kErrHistoryFull)));
    QVERIFY(history.paused());
    QVERIFY(history.secondsDropped() > 0);

    history.setPageLimit(0);  // space again
    run(5);
    QTRY_COMPARE(notices.count(), 2);
    QCOMPARE(notices.at(1).at(0).toString(), QStringLiteral("history.resumed"));
    QVERIFY(!history.paused());
    history.stop();

    StoreError error;
    auto store = HistoryStore::openReadOnly(config.path, &error);
    QVERIFY(store);
    const auto rows = store->rows(Tier::Seconds, 0, now / 1000 + 1, &error);
    // What fitted before the disk filled, then at most the held newest hundred, then the rest.
    QVERIFY(rows.size() >= std::size_t{10 + 100 + 5});
    QVERIFY(rows.size() < std::size_t{2015});
    QCOMPARE(rows.back().start, now / 1000 - 1);
}

void StoreTest::newerOrDamagedFileIsMovedAside_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("garbage");
    QTest::newRow("newer") << QStringLiteral("newer") << QByteArray();
    QTest::newRow("damaged") << QStringLiteral("corrupt") << QByteArray("this is no database\n").repeated(300);
}

void StoreTest::newerOrDamagedFileIsMovedAside() {
    QFETCH(QString, reason);
    QFETCH(QByteArray, garbage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    if (garbage.isEmpty()) {
        {
            auto store = openFresh(path);
            QVERIFY(store);
            QVERIFY(!store->write({second(5, 5)}, {}));
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bump"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version=7"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bump"));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    const std::int64_t now = 1'797'614'043'000;  // 2026-12-18 17:14:03 UTC
    HistoryConfig config;
    config.path = path;
    History history(config, [now] { return now; });
    QSignalSpy notices(&history, &History::notice);
    history.start();
    history.waitIdle();
    QTRY_COMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("history.store_reset"));
    const QString aside = path + QLatin1Char('.') + reason + QStringLiteral("-20261218T171403Z");
    QVERIFY2(notices.at(0).at(1).toString().contains(aside), qPrintable(notices.at(0).at(1).toString()));
    QVERIFY(QFileInfo::exists(aside));
    history.addReadings(UpdateSource::Serial, frame(1), now);
    history.stop();
    QCOMPARE(userVersion(path), kSchemaVersion);
    if (garbage.isEmpty()) QCOMPARE(userVersion(aside), 7);
}

void StoreTest::killedInATransactionOpensCleanly() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    {
        auto store = openFresh(path);
        QVERIFY(store);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Writes big transactions without end until it is killed.
        auto store = openFresh(path);
        std::vector<Record> batch;
        for (std::int64_t t = 0;; t += 2000) {
            batch.clear();
            for (std::int64_t s = t; s < t + 2000; ++s) batch.push_back(second(s, static_cast<int>(s % 1000)));
            store->write(batch, groupRecords(batch, 60));
        }
    }
    QVERIFY(child > 0);
    // Kill it once some transactions have reached the file.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path + QStringLiteral("-wal")).size() > 2'000'000, 20000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(WIFSIGNALED(status));

    OpenReport report;
    StoreError error;
    auto store = HistoryStore::openForWriting(path, QStringLiteral("after"), &report, &error);
    QVERIFY2(store, qPrintable(error.describe()));
    QVERIFY2(report.movedTo.isEmpty(), qPrintable(report.movedTo));
    const auto rows = store->rows(Tier::Seconds, 0, 1LL << 40, &error);
    QVERIFY(!error);
    // Only whole transactions: a multiple of 2000 seconds, from 0 without a hole.
    QVERIFY(!rows.empty());
    QCOMPARE(rows.size() % 2000, std::size_t{0});
    QCOMPARE(rows.back().start, static_cast<std::int64_t>(rows.size()) - 1);
    QVERIFY(!store->write({second(static_cast<std::int64_t>(rows.size()), 1)}, {}));
}

void StoreTest::readOnlyOpenOfAMissingFile() {
    QTemporaryDir dir;
    StoreError error;
    QVERIFY(!HistoryStore::openReadOnly(dir.filePath(QStringLiteral("none.db")), &error));
    QCOMPARE(error.number, kErrHistoryMissing);
    QVERIFY(error.describe().contains(QStringLiteral("none.db")));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("none.db"))));
}

void StoreTest::historyPathFromTheSettings_data() {
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("expected");  // under the profile's folder
    QTest::newRow("none") << QString() << QStringLiteral("state/Vesk/history.db");
    QTest::newRow("relative") << QStringLiteral("old/../trend.db") << QStringLiteral("state/Vesk/trend.db");
    QTest::newRow("absolute") << QStringLiteral("@/elsewhere/h.db") << QStringLiteral("elsewhere/h.db");
}

void StoreTest::historyPathFromTheSettings() {
    QFETCH(QString, configured);
    QFETCH(QString, expected);
    QTemporaryDir home;
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
    SettingsStore store(home.filePath(QStringLiteral("Vesk.conf")));
    if (!configured.isEmpty())
        store.write(QStringLiteral("Files"), QStringLiteral("History"),
                    configured.replace(QLatin1Char('@'), home.path()));
    QCOMPARE(historyConfig(store).path, home.filePath(expected));
    qunsetenv("XDG_STATE_HOME");
}

QTEST_GUILESS_MAIN(StoreTest)
#include "store_test.moc"
