// The real program with the simulator on a pty: the overheat and dropout scenarios leave their
// events in the journal in order, and a station killed with SIGKILL records its unclean end at
// the next start. The journal is read the way a script reads it, read-only while the station runs.
#include "station/journal/journal_store.h"
#include "station_process.h"
#include "tests/support/journal_rows.h"
#include "tests/support/txsim_process.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

using namespace txw;

namespace {

constexpr int kLong = 60000;

using txwtest::readJournal;

QStringList kindsOf(const QList<JournalEvent>& rows) {
    QStringList out;
    for (const auto& r : rows) out << (r.subject.isEmpty() ? r.kind : r.kind + QLatin1Char(' ') + r.subject);
    return out;
}

const JournalEvent* find(const QList<JournalEvent>& rows, const QString& kindAndSubject) {
    for (const auto& r : rows)
        if ((r.subject.isEmpty() ? r.kind : r.kind + QLatin1Char(' ') + r.subject) == kindAndSubject) return &r;
    return nullptr;
}

}  // namespace

// The simulator on a pty in a throwaway profile, and a station configured for that line.
struct Rig {
    explicit Rig(const QStringList& scenario)
        : link(dir.path() + "/ttyTX"),
          journal(dir.path() + "/state/Vesk/journal.db"),
          sim(QStringList{"serial", "--link", link, "--rate", "5", "--seed", "7"} + scenario, "^ready ") {}
    // A station on the profile, configured for the simulator's line and started.
    std::unique_ptr<txwtest::StationProcess> startStation() {
        auto station = std::make_unique<txwtest::StationProcess>(dir.path());
        station->store().write("Setting", "CommON", "1");
        station->store().write("Setting", "Comm Port", "1");
        station->store().write("Ports", "1", link);
        if (!station->start()) station.reset();
        return station;
    }
    QTemporaryDir dir;
    QString link, journal;
    txwtest::TxSimProcess sim;
};

class JournalStationTest : public QObject {
    Q_OBJECT
private slots:
    void overheatThenKilled();
    void terminatedStopsCleanly();
    void dropout();
    void fullDiskWhileTheTelemetryDropsOut();
};

void JournalStationTest::overheatThenKilled() {
    Rig rig({"--scenario", "overheat"});
    QVERIFY2(rig.sim.started(), qPrintable(rig.sim.output()));
    {
        auto station = rig.startStation();
        QVERIFY(station);
        QTRY_VERIFY_WITH_TIMEOUT(find(readJournal(rig.journal), "alarm.raised temperature"), kLong);
        const auto rows = readJournal(rig.journal);
        QCOMPARE(kindsOf(rows).first(), QStringLiteral("station.start"));
        // The condition had to last the trigger delay: at least five seconds after the start.
        QVERIFY(find(rows, "station.start")->time.msecsTo(find(rows, "alarm.raised temperature")->time) >= 5000);
        QCOMPARE(find(rows, "alarm.raised temperature")->severity, QStringLiteral("critical"));
        QCOMPARE(kindsOf(rows).count("alarm.raised temperature"), 1);
        QVERIFY(!find(rows, "alarm.raised telemetry"));
        ::kill(station->pid(), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!station->running(), kLong);
    }
    const int before = static_cast<int>(readJournal(rig.journal).size());
    auto again = rig.startStation();
    QVERIFY(again);
    QTRY_VERIFY_WITH_TIMEOUT(readJournal(rig.journal).size() >= before + 2, kLong);
    const QStringList after = kindsOf(readJournal(rig.journal)).mid(before, 2);
    QCOMPARE(after, (QStringList{"station.unclean_stop", "station.start"}));
}

// SIGTERM (a desktop logging out, a service manager) ends the station as "&Exit" does: the
// journal records the stop, and the next start finds no unclean end.
void JournalStationTest::terminatedStopsCleanly() {
    Rig rig({});
    QVERIFY2(rig.sim.started(), qPrintable(rig.sim.output()));
    {
        auto station = rig.startStation();
        QVERIFY(station);
        QTRY_VERIFY_WITH_TIMEOUT(find(readJournal(rig.journal), "station.start"), kLong);
        ::kill(station->pid(), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!station->running(), kLong);
    }
    QCOMPARE(kindsOf(readJournal(rig.journal)).last(), QStringLiteral("station.stop"));
    QVERIFY(!QFile::exists(rig.journal + ".run"));
    auto again = rig.startStation();
    QVERIFY(again);
    QTRY_VERIFY_WITH_TIMEOUT(kindsOf(readJournal(rig.journal)).count("station.start") == 2, kLong);
    QVERIFY(!kindsOf(readJournal(rig.journal)).contains("station.unclean_stop"));
}

void JournalStationTest::dropout() {
    Rig rig({"--scenario", "dropout", "--dropout-after", "8", "--dropout-for", "15"});
    QVERIFY2(rig.sim.started(), qPrintable(rig.sim.output()));
    auto station = rig.startStation();
    QVERIFY(station);
    QTRY_VERIFY_WITH_TIMEOUT(find(readJournal(rig.journal), "alarm.cleared telemetry"), kLong);
    const auto rows = readJournal(rig.journal);
    QStringList telemetry;
    for (const QString& k : kindsOf(rows))
        if (k.contains("telemetry")) telemetry << k;
    QCOMPARE(telemetry, (QStringList{"alarm.raised telemetry", "telemetry.lost", "telemetry.restored",
                                     "alarm.cleared telemetry"}));
    const double gap = find(rows, "telemetry.restored")->values.value("gap_s").toDouble();
    QVERIFY2(gap >= 3.0, qPrintable(QString::number(gap)));  // fifteen seconds without frames, less the watchdog's wait
}

// The journal's file may not grow while the telemetry drops out and comes back: the station
// goes on (its status log keeps being rewritten), and once the disk has room again the events it
// held are written, in order, with the times they happened.
void JournalStationTest::fullDiskWhileTheTelemetryDropsOut() {
    Rig rig({"--scenario", "dropout", "--dropout-after", "12", "--dropout-for", "12"});
    QVERIFY2(rig.sim.started(), qPrintable(rig.sim.output()));
    auto station = rig.startStation();
    QVERIFY(station);
    QTRY_VERIFY_WITH_TIMEOUT(find(readJournal(rig.journal), "station.start"), kLong);
    // No file of the station may grow past the size its journal's log has now.
    rlimit room{};
    QVERIFY(prlimit(station->pid(), RLIMIT_FSIZE, nullptr, &room) == 0);
    rlimit full = room;  // the soft limit only, so that it can be raised again
    full.rlim_cur = static_cast<rlim_t>(std::max<qint64>(QFileInfo(rig.journal + "-wal").size(), 1));
    QVERIFY(prlimit(station->pid(), RLIMIT_FSIZE, &full, nullptr) == 0);
    const QDateTime limited = QDateTime::currentDateTimeUtc();
    const QString statusLog = rig.dir.path() + "/state/Vesk/Log-Vesk.txt";
    // The dropout comes and goes; the journal cannot take it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(statusLog).lastModified().toUTC() > limited.addSecs(28), kLong);
    QVERIFY(station->running());
    for (const auto& row : readJournal(rig.journal)) QVERIFY2(!row.kind.startsWith("telemetry"), qPrintable(row.kind));

    QVERIFY(prlimit(station->pid(), RLIMIT_FSIZE, &room, nullptr) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(find(readJournal(rig.journal), "alarm.cleared telemetry"), kLong);
    const auto rows = readJournal(rig.journal);
    const JournalEvent* lost = find(rows, "telemetry.lost");
    const JournalEvent* restored = find(rows, "telemetry.restored");
    QVERIFY(lost && restored);
    QVERIFY(lost->time > limited && restored->time > lost->time);
    QVERIFY(station->running());
}

QTEST_GUILESS_MAIN(JournalStationTest)
#include "journal_station_test.moc"
