// The what-if of the alarm settings: one 30 s overheat and a 2 s flicker in recorded seconds,
// tried with several settings, then txwatch-alarms run as the user runs it on a temporary
// profile whose journal holds the alarm the station really raised.
#include "station/core/settings_store.h"
#include "station/history/history_store.h"
#include "station/journal/journal_store.h"
#include "tests/station/history/record_fixture.h"
#include "tools/txwatch-alarms/what_if.h"
#include "tools/txwatch-alarms/what_if_table.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace txw;
using namespace txw::history;

namespace {

// Replays five minutes of made-up records through the alarm what-if to check when it raises and
// clears, then starts txwatch-alarms as a process and checks its output, exit code and errors.
// recorded() is the one source of readings: tried() feeds it straight to a WhatIfRun, while
// makeProfile() stores it as a history file, beside a journal, for the program to read. Instants
// are offsets from kT0, so +65 in a data row is 18:01:05 in the Berlin output. makeProfile() has
// to run before run() and settingsFile(), which both take their paths from profile_.
constexpr std::int64_t kT0 = 1'797'613'200;  // 2026-12-18 17:00:00 UTC
constexpr std::int64_t kSpan = 300;

// Five healthy minutes at 40.0 °C; from +60 s for 30 s the temperature sits at 47.0..48.0 °C,
// and at +200 s for 2 s one frame a second flickers to 50.0 °C. The line is silent from +240 s
// for 8 s.
std::vector<Record> recorded() {
    std::vector<Record> out;
    for (std::int64_t t = kT0; t < kT0 + kSpan; ++t) {
        // A silent second has no record at all, not a record with zero frames. That leaves 292
        // records, and up to +239 a record's index equals its offset in seconds.
        if (t >= kT0 + 240 && t < kT0 + 248) continue;
        // Temperature is held in tenths, so 400 is 40.0 °C. A spread of 0 makes minimum, mean and
        // maximum equal, and the 4 frames are why the sums below add up four readings.
        Record r = testing::fixedSecond(t, {9870, 5000, 50, 400, 480, 120, 75, 40, 41}, 0, 4);
        Stat& temp = r.stats[Temperature];
        if (t >= kT0 + 60 && t < kT0 + 90) temp = {470, 480, 4 * 475};
        // Minimum, maximum and sum: three frames at 40.0 and one at 50.0 give a mean of 42.5 °C. A
        // limit of 45 or 49 is therefore passed by the maximum alone, which the flicker rows of
        // the table depend on.
        if (t >= kT0 + 200 && t < kT0 + 202) temp = {400, 500, 3 * 400 + 500};
        out.push_back(r);
    }
    return out;
}

// Returns the raises and clears of all alarms for the recording under the given settings. finish()
// gets the end of the range, +300, because the last record by itself does not say how far the
// range goes.
std::vector<AlarmTransition> tried(const AlarmConfigs& configs) {
    whatif::WhatIfRun run(configs, kT0);
    const std::vector<Record> all = recorded();
    // In two slices, as the program reads it.
    run.feed({all.begin(), all.begin() + 100});
    // The cut lies at +100, just where an overheat that ended at +90 is due to clear after its 10
    // s. The run must carry its pending state from one slice to the next, or that clear would come
    // late or not at all.
    run.feed({all.begin() + 100, all.end()});
    return run.finish(kT0 + kSpan);
}

// What one run of the program left behind. A code of -1 means it crashed or did not finish in
// time, so it cannot be mistaken for one of the expected exit codes.
struct Run {
    int code = -1;
    QByteArray out, err;
};

}  // namespace

class AlarmsCliTest : public QObject {
    Q_OBJECT
private slots:
    void settingsTriedOnTheRecording_data();
    void settingsTriedOnTheRecording();
    void aGapIsLostTelemetryOnce();
    void sideBySideWithTheJournal();
    void badUsage_data();
    void badUsage();

private:
    void makeProfile();
    Run run(const QStringList& args);
    QString settingsFile(const QList<std::pair<QString, QString>>& alarms);

    std::unique_ptr<QTemporaryDir> profile_;
};

void AlarmsCliTest::settingsTriedOnTheRecording_data() {
    QTest::addColumn<double>("delayOn");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("raised");
    QTest::addColumn<qint64>("raisedAt");  // seconds after the start
    QTest::newRow("delay 5 s: the overheat, not the flicker") << 5.0 << 45.0 << 1 << qint64(65);
    QTest::newRow("delay 60 s: neither") << 60.0 << 45.0 << 0 << qint64(0);
    QTest::newRow("high above the peak: neither") << 5.0 << 50.5 << 0 << qint64(0);
    QTest::newRow("high under the overheat's least, delay 1 s: both") << 1.0 << 45.0 << 2 << qint64(61);
    QTest::newRow("high between the overheat and the flicker's peak") << 1.0 << 49.0 << 1 << qint64(201);
}

void AlarmsCliTest::settingsTriedOnTheRecording() {
    QFETCH(double, delayOn);
    QFETCH(double, high);
    QFETCH(int, raised);
    QFETCH(qint64, raisedAt);
    AlarmConfigs configs = defaultAlarmConfigs();
    // The configurations are indexed by the alarm's enum value, as is the summary further down.
    // The other alarms keep their defaults, so the gap still raises telemetry in these runs, and
    // the loop has to skip it.
    AlarmConfig& temp = configs[static_cast<int>(AlarmId::Temperature)];
    temp.delayOn = delayOn;
    temp.high = high;
    const std::vector<AlarmTransition> out = tried(configs);
    int raises = 0, clears = 0;
    for (const AlarmTransition& t : out) {
        if (t.alarm != AlarmId::Temperature) continue;
        if (t.kind == AlarmTransition::Raised) {
            // Only the first raise is timed; in the row with two raises the second one is merely
            // counted. Transitions carry milliseconds, the recording seconds, hence the factor of
            // 1000.
            if (raises == 0) QCOMPARE(t.atMs, (kT0 + raisedAt) * 1000);
            ++raises;
        } else {
            ++clears;
        }
    }
    QCOMPARE(raises, raised);
    QCOMPARE(clears, raised);  // every spell ends within the range
    const auto summary = whatif::summarize(out, kT0 * 1000, (kT0 + kSpan) * 1000);
    QCOMPARE(summary[static_cast<int>(AlarmId::Temperature)].raised, raised);
    if (raised == 1 && delayOn == 5.0)  // raised at +65, gone at +90, cleared 10 s later
        QCOMPARE(summary[static_cast<int>(AlarmId::Temperature)].activeMs, qint64(35'000));
}

// The last record before the silence is +239, so the watchdog's time counts from there and not
// from the first missing second. The alarm clears with the first record after the gap, at +248.
void AlarmsCliTest::aGapIsLostTelemetryOnce() {
    const std::vector<AlarmTransition> out = tried(defaultAlarmConfigs());
    std::vector<const AlarmTransition*> telemetry;
    for (const AlarmTransition& t : out)
        if (t.alarm == AlarmId::Telemetry) telemetry.push_back(&t);
    // QCOMPARE leaves the test on a mismatch, so the indexing below is reached only with exactly
    // two transitions.
    QCOMPARE(telemetry.size(), std::size_t{2});
    QCOMPARE(telemetry[0]->kind, AlarmTransition::Raised);
    QCOMPARE(telemetry[0]->atMs, (kT0 + 239 + whatif::kWatchdogSeconds) * 1000);
    QCOMPARE(telemetry[1]->kind, AlarmTransition::Cleared);
    QCOMPARE(telemetry[1]->atMs, (kT0 + 248) * 1000);
    // Nothing else in the healthy readings: no off air, unlock or silence from the gap.
    for (const AlarmTransition& t : out)
        QVERIFY2(t.alarm == AlarmId::Telemetry || t.alarm == AlarmId::Temperature, alarmName(t.alarm));
}

// Fills the temporary profile with the two files the program reads: the recording, as seconds and
// as minutes grouped from them, and a journal with one temperature alarm. Both stores are closed
// again before the program starts.
void AlarmsCliTest::makeProfile() {
    profile_ = std::make_unique<QTemporaryDir>();
    OpenReport report;
    StoreError error;
    {
        auto store = HistoryStore::openForWriting(profile_->filePath(QStringLiteral("state/Vesk/history.db")),
                                                  QStringLiteral("x"), &report, &error);
        QVERIFY2(store, qPrintable(error.describe()));
        const std::vector<Record> all = recorded();
        QVERIFY(!store->write(all, groupRecords(all, 60)));
    }
    // What the station recorded: the overheat, a second later than the what-if sees it.
    {
        const QString connection = QStringLiteral("fill");
        QVERIFY(!openJournalForWriting(profile_->filePath(QStringLiteral("state/Vesk/journal.db")), connection));
        QSqlDatabase db = QSqlDatabase::database(connection);
        QList<JournalEvent> events;
        // The offsets +66 and +101 lie one second after the what-if's +65 and +100. Each side thus
        // has times of its own to look for, yet both last 35 s.
        for (const auto& [kind, at] : {std::pair{"alarm.raised", 66}, std::pair{"alarm.cleared", 101}}) {
            JournalEvent e;
            e.time = QDateTime::fromSecsSinceEpoch(kT0 + at, Qt::UTC);
            e.kind = QLatin1String(kind);
            e.severity = QStringLiteral("critical");
            e.subject = QStringLiteral("temperature");
            e.text = QStringLiteral("Alarm temperature");
            events << e;
        }
        QVERIFY(!insertEvents(db, events));
        db.close();
    }
    // Qt wants no QSqlDatabase copy left when a connection is removed, so this stands outside the
    // block that holds db.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

// Writes the given keys to the Alarms group of a new file and returns its path. The counter gives
// each call its own name, so settings from an earlier call cannot leak into a later one.
QString AlarmsCliTest::settingsFile(const QList<std::pair<QString, QString>>& alarms) {
    static int n = 0;
    const QString path = profile_->filePath(QStringLiteral("try%1.conf").arg(++n));
    SettingsStore store(path);
    for (const auto& [key, value] : alarms) store.write(QStringLiteral("Alarms"), key, value);
    return path;
}

// Runs the program to its end with both XDG directories inside the profile, so the settings and
// journals of whoever runs the tests stay out of it. The fixed time zone decides how times without
// an offset are read: 18:00 becomes 17:00 UTC, which is kT0.
Run AlarmsCliTest::run(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile_->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), profile_->filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("TXWATCH_BIN_DIR") + QStringLiteral("/txwatch-alarms"), args);
    Run r;
    if (!p.waitForFinished(30000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void AlarmsCliTest::sideBySideWithTheJournal() {
    makeProfile();
    const QStringList range{QStringLiteral("--from"), QStringLiteral("2026-12-18T18:00"), QStringLiteral("--to"),
                            QStringLiteral("2026-12-18T18:05")};
    // The station's own settings (the defaults): the what-if's raise and the journal's on one row.
    Run r = run(range);
    QVERIFY2(r.code == 0, r.err.constData());
    // The defaults raise at +65 too, so the pair lands on one row: what-if on the left, journal on
    // the right. The telemetry raise at +244 has no partner in the journal and shows a dash there.
    QVERIFY2(r.out.contains("temperature  raised   2026-12-18T18:01:05+01:00  2026-12-18T18:01:06+01:00"),
             r.out.constData());
    QVERIFY2(r.out.contains("temperature  cleared  2026-12-18T18:01:40+01:00  2026-12-18T18:01:41+01:00"),
             r.out.constData());
    QVERIFY(r.out.contains("telemetry    raised   2026-12-18T18:04:04+01:00  -"));
    const QRegularExpression summary(QStringLiteral("\\ntemperature +1 +35 s +1 +35 s\\n"));
    QVERIFY2(summary.match(QString::fromUtf8(r.out)).hasMatch(), r.out.constData());

    // A minute's delay: nothing on the what-if side, the journal's alarm still shown.
    r = run(range + QStringList{QStringLiteral("--settings"),
                                settingsFile({{QStringLiteral("temperature/delay_on"), QStringLiteral("60")}}),
                                QStringLiteral("--csv")});
    // In CSV the side without an event is an empty field, not a dash. The summary row reads 0
    // raises and 0 s for the what-if, against 1 raise and 35 s in the journal.
    QVERIFY2(r.code == 0, r.err.constData());
    QVERIFY2(r.out.startsWith("alarm,event,what_if,journal\n"), r.out.constData());
    QVERIFY2(r.out.contains("\ntemperature,raised,,2026-12-18T18:01:06+01:00\n"), r.out.constData());
    QVERIFY2(r.out.contains("\ntemperature,0,0,1,35\n"), r.out.constData());
}

// Apart from the fault it is named after, a row's arguments are usable, so the message can be
// pinned to that fault. The empty range ends at midnight in Berlin, 18 hours before the recording
// starts.
void AlarmsCliTest::badUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("from after to") << QStringList{"--from", "2026-12-18T18:05", "--to", "2026-12-18T18:00"}
                                   << "--from must lie before --to";
    QTest::newRow("no to") << QStringList{"--from", "2026-12-18T18:05"} << "--to is missing";
    QTest::newRow("bad time") << QStringList{"--from", "2026-13-18", "--to", "2026-12-19"} << "--from '2026-13-18'";
    QTest::newRow("empty range") << QStringList{"--from", "2026-12-17", "--to", "2026-12-18"}
                                 << "no recorded second from 2026-12-17T00:00:00+01:00";
    QTest::newRow("missing settings") << QStringList{"--from",     "2026-12-18", "--to",
                                                     "2026-12-19", "--settings", "/nonexistent/try.conf"}
                                      << "no settings file /nonexistent/try.conf";
    QTest::newRow("unknown") << QStringList{"--from", "2026-12-18", "--to", "2026-12-19", "--fast"}
                             << "unknown argument: --fast";
}

void AlarmsCliTest::badUsage() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // The profile is filled for the usage errors as well: the empty range must fail for want of
    // seconds in that range, not for want of a history file.
    makeProfile();
    const Run r = run(args);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(AlarmsCliTest)
#include "alarms_cli_test.moc"
