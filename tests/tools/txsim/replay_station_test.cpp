// txsim --replay into a real station: a history made here (each second's forward power tells
// which recorded second it is) is replayed at speed 20 on a pty into the txwatch program on a
// throwaway profile. What that station records must be the first history's mean columns, as
// txwatch-export prints them, and the recorded gap must be lost telemetry once.
#include "station/history/history_store.h"
#include "station/journal/journal_store.h"
#include "tests/reliability/proc_probe.h"
#include "tests/reliability/station_process.h"
#include "tests/station/history/record_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <optional>

using namespace txw;
using namespace txw::history;

namespace {

// Builds a history file with known contents and runs the real programs on it as separate
// processes. The first test compares what a station records from the replay with the means that
// the exporter prints for the source, using the forward power as the key between the two. The
// second test gives the simulator unusable sources and ranges and expects a refusal before any
// link exists. The constants describe the recording: silence, a stretch, a gap and a second
// stretch, counted from kT0.
constexpr std::int64_t kT0 = 1'797'562'800;  // 2026-12-18 03:00:00 UTC
constexpr std::int64_t kLeadIn = 300;        // silent: 15 s at speed 20 for the station to open the line
// Sixty recorded seconds before the gap and sixty after it, 3 s each at speed 20.
constexpr std::int64_t kStretch = 60;
constexpr std::int64_t kGap = 300;  // 15 s at speed 20: the watchdog's silent tick
// 300 + 120 + 300 = 720 s, which is the 03:12 given as --to below; at speed 20 the replay takes 36
// s.
constexpr std::int64_t kEnd = kLeadIn + 2 * kStretch + kGap;

// The k-th recorded second (0..119): two frames whose sums give the export's rounding work to do.
Record recordedSecond(std::int64_t t, int k) {
    // The forward power rises by one per recorded second, from 1000 to 1119, and so serves as a
    // unique key. The remainders repeat with different periods, so a mix-up of seconds or of
    // columns shows up in the sums.
    Record r = testing::fixedSecond(
        t, {9870, 1000 + k, 20 + k % 7, 250 + k % 13, 480 - k % 5, 120 + k % 3, 60 + k % 30, 40 + k % 11, 45 + k % 9},
        0, 2);
    r.stats[Temperature].sum += 1;  // a mean of x.5: the export rounds it to even
    // One of the two frames reads one higher, so the maximum moves with the sum: for 250 the
    // record has minimum 250, maximum 251, sum 501 and mean 250.5.
    r.stats[Temperature].max += 1;
    r.stats[Modulation].sum += 1;
    r.stats[Modulation].max += 1;
    return r;
}

// Reads decimal text as an integer in units of the last decimal, which allows exact comparison
// without floating point. With two decimals "98.7" gives 98, then the padded fraction "70" makes
// it 987 and 9870. Digits beyond the wanted decimals are ignored; text whose whole part is empty
// or no number gives nullopt.
std::optional<std::int64_t> scaled(const QString& text, int decimals) {
    const QStringList parts = text.split(QLatin1Char('.'));
    bool ok = false;
    std::int64_t v = parts[0].toLongLong(&ok);
    if (!ok) return std::nullopt;
    QString fraction = parts.size() > 1 ? parts[1] : QString();
    fraction = fraction.leftJustified(decimals, QLatin1Char('0'));
    for (int i = 0; i < decimals; ++i) v = v * 10 + fraction[i].digitValue();
    return v;
}

}  // namespace

// Qt Test runs the private slots as tests and takes the rows for a slot from the one with the same
// name plus _data. As the class is declared in a .cpp file, the .moc file has to be included at
// the end.
class ReplayStationTest : public QObject {
    Q_OBJECT
private slots:
    void replayIntoASecondStation();
    void badSourcesAndRanges_data();
    void badSourcesAndRanges();
};

// Works in four steps: write the source history, read its means back through the exporter, replay
// it into a station, then compare what that station stored. The exporter's output is the
// reference, rather than the numbers written here, so the simulator has to round a mean exactly as
// the exporter does.
void ReplayStationTest::replayIntoASecondStation() {
    QTemporaryDir first, second;
    // The part below state/ is where the programs look under XDG_STATE_HOME, so the exporter finds
    // this file through its environment alone.
    const QString historyA = first.filePath(QStringLiteral("state/Vesk/history.db"));
    {
        // The block closes the store before the exporter and the simulator open the file.
        OpenReport report;
        StoreError error;
        auto store = HistoryStore::openForWriting(historyA, QStringLiteral("x"), &report, &error);
        QVERIFY2(store, qPrintable(error.describe()));
        std::vector<Record> seconds;
        int k = 0;
        // k advances just for recorded seconds, so the key runs on across the gap: 1059 is the
        // last before it and 1060 the first after it.
        for (std::int64_t t = kT0 + kLeadIn; t < kT0 + kEnd; ++t)
            if (t < kT0 + kLeadIn + kStretch || t >= kT0 + kLeadIn + kStretch + kGap)
                seconds.push_back(recordedSecond(t, k++));
        QVERIFY(!store->write(seconds, groupRecords(seconds, 60)));
    }

    // The first station's means, as txwatch-export prints them: a row per recorded second,
    // keyed by its forward power.
    QProcess exporter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), first.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), first.filePath(QStringLiteral("state")));
    exporter.setProcessEnvironment(env);
    exporter.start(txwtest::programDir() + QStringLiteral("/txwatch-export"),
                   {QStringLiteral("--from"), QStringLiteral("2026-12-18T03:00Z"), QStringLiteral("--to"),
                    QStringLiteral("2026-12-18T04:00Z"), QStringLiteral("--step"), QStringLiteral("1s")});
    QVERIFY(exporter.waitForFinished(30000));
    const QStringList lines =
        QString::fromUtf8(exporter.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header line and 120 rows: the silent seconds must not produce rows.
    QCOMPARE(lines.size(), 1 + 2 * kStretch);
    const QStringList header = lines[0].split(QLatin1Char(','));
    std::array<int, kReadingCount> meanColumn{};
    for (int i = 0; i < kReadingCount; ++i) {
        meanColumn[static_cast<std::size_t>(i)] =
            static_cast<int>(header.indexOf(QLatin1String(readingName(i)) + QStringLiteral("_mean")));
        // indexOf() gives -1 for a missing column, and column 0 cannot be a mean, so anything not
        // above zero is wrong.
        QVERIFY(meanColumn[static_cast<std::size_t>(i)] > 0);
    }
    QMap<std::int64_t, std::array<std::int64_t, kReadingCount>> means;  // by forward power
    for (int row = 1; row < lines.size(); ++row) {
        const QStringList cells = lines[row].split(QLatin1Char(','));
        std::array<std::int64_t, kReadingCount> m{};
        for (int i = 0; i < kReadingCount; ++i) {
            const auto v = scaled(cells[meanColumn[static_cast<std::size_t>(i)]], readingDecimals(i));
            QVERIFY(v);
            m[static_cast<std::size_t>(i)] = *v;
        }
        // insert() replaces an entry with the same key, so two rows with equal forward power would
        // leave the map short; the size check below catches that.
        means.insert(m[Forward], m);
    }
    QCOMPARE(means.size(), static_cast<qsizetype>(2 * kStretch));

    // The replay, then the second station on its line.
    const QString link = second.filePath(QStringLiteral("ttyTX"));
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(txwtest::programDir() + QStringLiteral("/txsim"),
              {QStringLiteral("serial"), QStringLiteral("--link"), link, QStringLiteral("--replay"), historyA,
               QStringLiteral("--from"), QStringLiteral("2026-12-18T03:00:00Z"), QStringLiteral("--to"),
               QStringLiteral("2026-12-18T03:12:00Z"), QStringLiteral("--speed"), QStringLiteral("20")});
    QVERIFY(sim.waitForStarted(30000));
    // The ready line tells that the link exists; the station must not be pointed at it earlier.
    QVERIFY(sim.waitForReadyRead(30000));
    QVERIFY2(sim.readLine().startsWith("ready "), "txsim did not make its link");
    // Held in an optional so that the process can be stopped by reset() in the middle of the test.
    std::optional<txwtest::StationProcess> station(std::in_place, second.path());
    // Settings have to be in place before start(). The port number 1 is the key under Ports, where
    // the path of the link stands in for a device name.
    station->store().write(QStringLiteral("Setting"), QStringLiteral("CommON"), QStringLiteral("1"));
    station->store().write(QStringLiteral("Setting"), QStringLiteral("Comm Port"), QStringLiteral("1"));
    station->store().write(QStringLiteral("Ports"), QStringLiteral("1"), link);
    QVERIFY(station->start());
    // An open descriptor shows the terminal device itself, not the link it was opened through, so
    // the link is resolved before the search.
    const QString terminal = QFileInfo(link).symLinkTarget();
    QElapsedTimer clock;
    clock.start();
    while (!txwtest::descriptorTargets(station->pid()).contains(terminal) && clock.elapsed() < 14000) QTest::qWait(100);
    // Asked again because the loop above also ends when its time is up.
    QVERIFY2(txwtest::descriptorTargets(station->pid()).contains(terminal),
             "the station did not open the line before the recording's first frame");

    QByteArray printed;
    // Output is collected while the simulator runs. The limit is far above the 36 s of the replay
    // and just keeps a stuck run from hanging the test.
    while (sim.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
        sim.waitForReadyRead(200);
        printed += sim.readAll();
    }
    // Takes what arrived between the last read in the loop and the exit.
    printed += sim.readAll();
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY2(printed.contains("at 20"), printed.constData());
    // One frame goes out per recorded second, 120 in all, although each source record stands for
    // two frames.
    QVERIFY2(printed.contains("end frames=120"), printed.constData());
    station.reset();  // stops it: the history writes what it holds

    // What the second station recorded, second by second of its own clock.
    StoreError error;
    auto store = HistoryStore::openReadOnly(second.filePath(QStringLiteral("state/Vesk/history.db")), &error);
    QVERIFY2(store, qPrintable(error.describe()));
    const std::vector<Record> got = store->rows(Tier::Seconds, 0, INT64_MAX, &error);
    // Asked before looking at the rows, so that a failed read is not taken for an empty history.
    QVERIFY(!error);
    QVERIFY(!got.empty());
    // Each second holds a run of recorded seconds (about twenty). A frame joined to another by
    // a stalled read is dropped by the station's intake: a second that lost one is passed over,
    // every complete one must sum to exactly the first station's means.
    int framesSeen = 0, framesChecked = 0;
    std::int64_t lastForward = -1, gapWall = 0, previousStart = 0;
    for (const Record& r : got) {
        framesSeen += r.frames;
        const std::int64_t lo = r.stats[Forward].min, hi = r.stats[Forward].max;
        QVERIFY2(means.contains(lo) && means.contains(hi), "a forward power that was never recorded");
        // Compares the lowest power of this second with the highest of the one before, so a
        // repeated or late frame fails. The start value -1 lets the first row pass.
        QVERIFY(lo > lastForward);  // in order, none twice
        // Measured from the second that ends with 1059 to the one that begins with 1060; unless
        // both are found it stays 0 and the check after the loop fails.
        if (lastForward == 1000 + kStretch - 1 && lo == 1000 + kStretch) gapWall = r.start - previousStart;
        lastForward = hi;
        previousStart = r.start;
        // A second is complete if its range of keys has as many members as it has frames: 1000 to
        // 1019 with 20 frames is compared, with 19 frames one was lost and the sum would not
        // match.
        if (hi - lo + 1 != r.frames) continue;
        framesChecked += r.frames;
        for (int i = 0; i < kReadingCount; ++i) {
            std::int64_t sum = 0;
            // The keys from 1000 to 1119 have no holes, so each lookup between lo and hi finds an
            // existing row.
            for (std::int64_t f = lo; f <= hi; ++f) sum += means[f][static_cast<std::size_t>(i)];
            QVERIFY2(r.stats[i].sum == sum,
                     qPrintable(QStringLiteral("%1: %2 where the first station's means sum to %3")
                                    .arg(QLatin1String(readingName(i)))
                                    .arg(r.stats[i].sum)
                                    .arg(sum)));
        }
        QCOMPARE(r.onAirFrames, r.frames);
        QCOMPARE(r.lockedFrames, r.frames);
    }
    // More than 120 frames would mean that something was recorded twice.
    QVERIFY(framesSeen <= 2 * kStretch);
    // Incomplete seconds are passed over, so at least half of the frames must have been compared
    // for the test to count.
    QVERIFY2(framesChecked >= kStretch,
             qPrintable(QStringLiteral("only %1 frames in complete seconds").arg(framesChecked)));
    // 300 recorded seconds take 15 s at speed 20; 10 leaves room for the whole-second starts and
    // for delays.
    QVERIFY2(gapWall >= 10, qPrintable(QStringLiteral("the recorded gap lasted %1 s").arg(gapWall)));

    // Between its first and its last frame the station lost the telemetry once: the gap.
    const QString connection = QStringLiteral("journal");
    QVERIFY(!openJournalReadOnly(second.filePath(QStringLiteral("state/Vesk/journal.db")), connection));
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    JournalQuery query;
    query.kinds = {QStringLiteral("telemetry.lost")};
    // The search runs from the first recorded second to the last, so losses before the replay's
    // first frame or after the simulator has ended are not counted.
    query.from = QDateTime::fromSecsSinceEpoch(got.front().start, Qt::UTC);
    query.until = QDateTime::fromSecsSinceEpoch(got.back().start, Qt::UTC);
    query.limit = 0;
    QList<JournalEvent> lost;
    QVERIFY(!queryEvents(db, query, lost));
    QCOMPARE(lost.size(), 1);
    db.close();
}

// The files named in the source column are made by the test itself, except gone.db, which must not
// exist. The message is searched for within the error output, so a row may give just the part that
// matters.
void ReplayStationTest::badSourcesAndRanges_data() {
    QTest::addColumn<QString>("source");  // a file made below, by name
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a history file") << "notes.txt"
                                        << "2026-12-18T03:00Z"
                                        << "2026-12-18T04:00Z"
                                        << "notes.txt is not a history file or a CSV written by txwatch-export";
    // A valid SQLite file with unrelated tables gets a shorter message than plain text: the
    // simulator recognises the format but not the content.
    QTest::newRow("another database") << "other.db"
                                      << "2026-12-18T03:00Z"
                                      << "2026-12-18T04:00Z"
                                      << "other.db is not a history file";
    QTest::newRow("CSV without the means") << "short.csv"
                                           << "2026-12-18T03:00Z"
                                           << "2026-12-18T04:00Z"
                                           << "the CSV has no column frequency_mhz_mean";
    QTest::newRow("no rows in the range") << "history.db"
                                          << "2026-12-17T03:00Z"
                                          << "2026-12-17T04:00Z"
                                          << "history.db has no recorded second from 2026-12-17T03:00:00+00:00";
    // Uses the good history, so the order of the times is the one thing left to refuse.
    QTest::newRow("from after to") << "history.db"
                                   << "2026-12-18T04:00Z"
                                   << "2026-12-18T03:00Z"
                                   << "--from must lie before --to";
    QTest::newRow("missing file") << "gone.db"
                                  << "2026-12-18T03:00Z"
                                  << "2026-12-18T04:00Z"
                                  << "cannot read";
}

void ReplayStationTest::badSourcesAndRanges() {
    QFETCH(QString, source);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    QTemporaryDir dir;
    auto put = [&](const QString& name, const QByteArray& bytes) {
        // The file is closed when f goes out of scope, so its bytes are written before the
        // simulator starts.
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(QStringLiteral("notes.txt"), "Tuesday: antenna check\n");
    // 04:00 at +01:00 is 03:00 UTC and lies in the requested range, which leaves the missing
    // column as the reason for the refusal.
    put(QStringLiteral("short.csv"), "time,forward_w_mean\n2026-12-18T04:00:00+01:00,500.0\n");
    {
        // The handle must be gone before removeDatabase() is called, as Qt warns about a
        // connection still in use; hence the block.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(dir.filePath(QStringLiteral("other.db")));
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (t INTEGER, text TEXT)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    {
        OpenReport report;
        StoreError error;
        auto store = HistoryStore::openForWriting(dir.filePath(QStringLiteral("history.db")), QStringLiteral("x"),
                                                  &report, &error);
        QVERIFY(store);
        // A single second at 03:00:10 on 18 December: inside the good range, outside that of the
        // day before.
        QVERIFY(!store->write({recordedSecond(kT0 + 10, 0)}, {}));
    }
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The expected message prints its time with +00:00, so the local time zone must be UTC on any
    // machine.
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    sim.setProcessEnvironment(env);
    // Lets the rows give bare file names, which then appear unchanged in the messages.
    sim.setWorkingDirectory(dir.path());
    sim.start(txwtest::programDir() + QStringLiteral("/txsim"),
              {QStringLiteral("serial"), QStringLiteral("--link"), dir.filePath(QStringLiteral("tty")),
               QStringLiteral("--replay"), source, QStringLiteral("--from"), from, QStringLiteral("--to"), to});
    QVERIFY(sim.waitForFinished(30000));
    QCOMPARE(sim.exitCode(), 2);
    const QByteArray err = sim.readAllStandardError();
    QVERIFY2(err.startsWith("txsim: ") && err.contains(message.toUtf8()), err.constData());
    // No ready line may have been printed, as a caller would take it as leave to open the link.
    QVERIFY(sim.readAllStandardOutput().isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("tty"))));  // no link made
}

// The test needs an event loop but no display, so it runs on a core application.
QTEST_GUILESS_MAIN(ReplayStationTest)
#include "replay_station_test.moc"
