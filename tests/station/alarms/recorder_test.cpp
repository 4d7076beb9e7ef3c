// The recorder on a real journal with a clock of its own: the overheat and dropout scenarios,
// a SET watched to its target, logins, masked secrets and the run marker.
#include "station/alarms/recorder.h"
#include "station/journal/journal.h"

#include "healthy_readings.h"
#include "station/core/settings_store.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace txw;

namespace {

// Feeds a Recorder made-up transmitter readings on a clock that the test sets, then compares the
// events that reach the journal's SQLite file with expected lists. A fresh journal and recorder
// are built before each test, and both take their time from nowMs_, so event times follow feed()
// and direct assignments instead of the wall clock. rows() flushes the journal and reads the file
// back over a second connection, and show() turns the result into one line per event: second,
// kind, subject.
const QDateTime kStart(QDate(2026, 3, 14), QTime(3, 0), Qt::UTC);

// An event cut down to what the scenarios compare. Counting seconds from kStart lets the expected
// texts name the same numbers that were passed to feed().
struct Row {
    int second;  // after kStart
    QString kind;
    QString subject;
};

}  // namespace

class RecorderTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init() before and cleanup() after every test slot, on the same object, so
    // whatever must not leak between tests has to be rebuilt here.
    void init();
    void cleanup();
    void overheat();
    void dropout();
    void dropoutRunsFromTheLastFrameToTheFirstAfterIt();
    void setWatchedUntilReached();
    void setNotSentKeepsTheOperatorsMessage();
    void acknowledgeThroughTheJournal();
    void secretsNeverReachTheFile();
    void uncleanStopAfterALeftoverMarker();
    void garbageAlarmSettingsWarnOnceAndTheStationGoesOn();

private:
    // Readings once a second from `from` to `to` (seconds after kStart).
    void feed(int from, int to, const std::function<void(TxStatus&)>& change = {});
    QList<Row> rows();

    QTemporaryDir dir_;
    QString path_;
    // The current time in ms since the epoch. The clock lambda reads it at each call, so assigning
    // it moves the journal and the recorder together.
    qint64 nowMs_ = 0;
    std::unique_ptr<Journal> journal_;
    std::unique_ptr<Recorder> recorder_;
};

void RecorderTest::init() {
    // The temporary directory outlives the single test, so a running number gives each one its own
    // database: rec1.db, rec2.db and so on.
    static int n = 0;
    path_ = dir_.filePath(QStringLiteral("rec%1.db").arg(++n));
    nowMs_ = kStart.toMSecsSinceEpoch();
    Journal::Options o{path_};
    o.clock = [this] { return QDateTime::fromMSecsSinceEpoch(nowMs_, Qt::UTC); };
    journal_ = std::make_unique<Journal>(o);
    journal_->start();
    recorder_ = std::make_unique<Recorder>(*journal_, defaultAlarmConfigs(), o.clock);
}

void RecorderTest::cleanup() {
    // The reverse of the order in init(): the recorder was built on *journal_, so it goes while
    // the journal still exists.
    recorder_.reset();
    journal_.reset();
}

// Both ends are included: feed(0, 9) gives ten frames. The change is applied on top of healthy(),
// so a test names just what differs. The clock is left at `to`, and calls made right afterwards
// are recorded at that second.
void RecorderTest::feed(int from, int to, const std::function<void(TxStatus&)>& change) {
    for (int s = from; s <= to; ++s) {
        nowMs_ = kStart.toMSecsSinceEpoch() + s * 1000LL;
        TxStatus st = healthy();
        if (change) change(st);
        recorder_->onStatus(st);
    }
}

QList<Row> RecorderTest::rows() {
    // QVERIFY leaves its function with a bare return, which a function returning a list cannot
    // have; the lambda gives it a void function to leave. A failure marks the test as failed, but
    // rows() itself goes on.
    [&] { QVERIFY(journal_->flush(5000)); }();
    QList<Row> out;
    {
        [&] { QVERIFY(!openJournalReadOnly(path_, "rows")); }();
        QSqlDatabase db = QSqlDatabase::database("rows", false);
        JournalQuery q;
        q.limit = 0;
        q.oldestFirst = true;
        QList<JournalEvent> events;
        queryEvents(db, q, events);
        for (const auto& e : events) out << Row{static_cast<int>(kStart.secsTo(e.time)), e.kind, e.subject};
        db.close();
    }
    // The connection may be removed once no QSqlDatabase object refers to it, hence the inner
    // block around db. Removing it also frees the name for the next call.
    QSqlDatabase::removeDatabase("rows");
    return out;
}

static QString show(const QList<Row>& rows) {
    QStringList s;
    // Kind and subject are filled in by one arg() call, so a percent sign in the kind cannot be
    // taken for a placeholder. An empty subject leaves a trailing space, which the expected texts
    // carry too.
    for (const auto& r : rows) s << QStringLiteral("%1 %2 %3").arg(r.second).arg(r.kind, r.subject);
    return s.join(QLatin1Char('\n'));
}

void RecorderTest::overheat() {
    feed(0, 9);
    feed(10, 40, [](TxStatus& s) { s.raw.temp = 470; });  // 47.0 degrees for half a minute
    feed(41, 70);
    // Hot from second 10 and raised at 15: the condition must hold for 5 s. Normal from 41 and
    // cleared at 51: the return must hold for 10 s.
    QCOMPARE(show(rows()), QStringLiteral("15 alarm.raised temperature\n51 alarm.cleared temperature"));
}

void RecorderTest::dropout() {
    feed(0, 9);
    nowMs_ = kStart.toMSecsSinceEpoch() + 10000;
    recorder_->onLinkChanged(false);
    // The blanked frames also say off air and unlocked, yet the expected list has no alarm for
    // either: without telemetry these states are not judged.
    feed(11, 249, [](TxStatus& s) {
        s.raw.valid = false;
        s.onAir = false;
        s.frequencyLocked = false;
    });
    nowMs_ = kStart.toMSecsSinceEpoch() + 250000;
    recorder_->onLinkChanged(true);
    recorder_->onLinkChanged(true);  // said once per change
    feed(250, 260);
    // Unlike the overheat alarm, the telemetry alarm has no delay: it is raised and cleared in the
    // same second as the link change.
    QCOMPARE(show(rows()), QStringLiteral("10 telemetry.lost \n10 alarm.raised telemetry\n"
                                          "250 telemetry.restored \n250 alarm.cleared telemetry"));
    QVERIFY(journal_->flush(1000));
    // The gap is in the event.
    QList<JournalEvent> restored;
    QSignalSpy done(journal_.get(), &Journal::eventRecorded);
    JournalQuery q;
    q.kinds = QStringList{"telemetry.restored"};
    bool answered = false;
    journal_->query(q, [&](const QList<JournalEvent>& r, const std::optional<JournalError>& e) {
        QVERIFY(!e);
        restored = r;
        answered = true;
    });
    QTRY_VERIFY(answered);
    QCOMPARE(restored.size(), 1);
    // Here the gap runs between the two link changes, 250 - 10 = 240 s, not from the last good
    // frame at second 9.
    QCOMPARE(restored[0].values.value("gap_s").toDouble(), 240.0);
    QCOMPARE(restored[0].text, QStringLiteral("Telemetry restored after 240 s"));
}

// As the station runs it: frames every second, the watchdog's updates every five; the tick
// after a silent stretch finds the loss, the tick after the frames return finds them back.
void RecorderTest::dropoutRunsFromTheLastFrameToTheFirstAfterIt() {
    const UpdateSource frame = UpdateSource::Serial;
    const UpdateSource tick = UpdateSource::Watchdog;
    // Sets the clock to a fraction of a second, which feed() cannot do; frames and ticks must fall
    // at different moments for this test.
    const auto at = [this](double s) { nowMs_ = kStart.toMSecsSinceEpoch() + static_cast<qint64>(s * 1000); };
    for (int s = 0; s <= 9; ++s) {
        at(s + 0.3);
        recorder_->onStatusUpdated(healthy(), frame);
        // Watchdog ticks at 4.9 s and 9.9 s, while frames still arrive. The second one is later
        // than the last frame at 9.3 s and must not be taken for the start of the gap.
        if (s % 5 == 4) {
            at(s + 0.9);
            recorder_->onStatusUpdated(healthy(), tick);
        }
    }
    // The last frame at 9.3 s; silent until 22.6 s: the ticks at 14.9 and 19.9 find it gone.
    TxStatus blank = healthy();
    blank.raw.valid = false;
    at(14.9);
    recorder_->onStatusUpdated(blank, tick);
    recorder_->onLinkChanged(false);
    at(19.9);
    recorder_->onStatusUpdated(blank, tick);
    // The first of these frames ends the gap; the two after it must not move its end, although the
    // link is reported up only at 24.9 s.
    for (double s : {22.6, 23.6, 24.6}) {
        at(s);
        recorder_->onStatusUpdated(healthy(), frame);
    }
    at(24.9);
    recorder_->onStatusUpdated(healthy(), tick);
    recorder_->onLinkChanged(true);

    QVERIFY(journal_->flush(1000));
    QList<JournalEvent> restored;
    JournalQuery q;
    q.kinds = QStringList{"telemetry.restored"};
    bool answered = false;
    journal_->query(q, [&](const QList<JournalEvent>& r, const std::optional<JournalError>&) {
        restored = r;
        answered = true;
    });
    QTRY_VERIFY(answered);
    QCOMPARE(restored.size(), 1);
    QCOMPARE(restored[0].time, kStart.addMSecs(22600));  // the first frame back, not the tick
    // From the last frame before to the first after: 22.6 - 9.3 = 13.3 s. Measured between the
    // link changes it would be 24.9 - 14.9 = 10 s. The text below drops the fraction.
    QCOMPARE(restored[0].values.value("gap_s").toDouble(), 13.3);
    QCOMPARE(restored[0].text, QStringLiteral("Telemetry restored after 13 s"));
}

void RecorderTest::setWatchedUntilReached() {
    feed(0, 2, [](TxStatus& s) { s.raw.freq = 9850; });
    SetOutcome o;
    o.link = "serial";
    o.user = "anna";
    o.before = SetpointInput{0, "98.50", "100", "5.0", "45"};
    o.after = SetpointInput{0, "98.70", "100", "5.0", "45"};
    o.sent = true;
    o.message = "Send Completed";
    // Recorded at second 2, where feed() left the clock; the watch starts there.
    recorder_->onSetFinished(o);
    feed(3, 5, [](TxStatus& s) { s.raw.freq = 9850; });
    feed(6, 8);
    const auto r = rows();
    QCOMPARE(show(r), QStringLiteral("2 set.sent SET\n6 set.reached SET"));
    QList<JournalEvent> all;
    // No flush is needed here, since rows() has just done it and nothing was recorded in between.
    QVERIFY(!openJournalReadOnly(path_, "set"));
    {
        QSqlDatabase db = QSqlDatabase::database("set", false);
        JournalQuery q;
        q.oldestFirst = true;
        queryEvents(db, q, all);
        db.close();
    }
    QSqlDatabase::removeDatabase("set");
    QCOMPARE(all[0].text,
             QStringLiteral("SET sent over serial by anna: frequency 98.50 → 98.70 MHz, forward 100 W, power ON"));
    QCOMPARE(all[0].values.value("before").toObject().value("freq").toString(), QStringLiteral("98.50"));
    QCOMPARE(all[0].values.value("after").toObject().value("freq").toString(), QStringLiteral("98.70"));
    // Sent at second 2, first seen on 98.70 MHz at second 6: 6 - 2 = 4 s.
    QCOMPARE(all[1].text, QStringLiteral("set-point reached after 4 s"));
}

void RecorderTest::setNotSentKeepsTheOperatorsMessage() {
    SetOutcome o;
    o.link = "tcp";
    o.after = SetpointInput{0, "98.70", "100", "5.0", "45"};
    o.before = o.after;
    o.message = "Set-points NOT sent: no connection to 127.0.0.1:5000";
    recorder_->onSetFinished(o);
    // Eighty seconds on 90.00 MHz, far from the target and longer than the 60 s after which a
    // watched SET is judged, so a watch started by mistake would leave a second row.
    feed(1, 80, [](TxStatus& s) { s.raw.freq = 9000; });
    // Nothing was sent: nothing is watched.
    QCOMPARE(show(rows()), QStringLiteral("0 set.not_sent SET"));
}

void RecorderTest::acknowledgeThroughTheJournal() {
    AlarmConfigs c = defaultAlarmConfigs();
    c[static_cast<int>(AlarmId::OffAir)].latch = true;
    recorder_->setAlarmConfigs(c);
    feed(0, 10, [](TxStatus& s) { s.onAir = false; });
    // On air again from second 11, which gives transmitter.on_air, but a latched alarm stays
    // active until it is acknowledged.
    feed(11, 40);
    QVERIFY(recorder_->alarms()[static_cast<int>(AlarmId::OffAir)].active);  // latched
    journal_->acknowledge("off_air", "anna");
    // An unknown alarm name must change nothing: the expected list has no row for it.
    journal_->acknowledge("no_such_alarm", "anna");
    QVERIFY(!recorder_->alarms()[static_cast<int>(AlarmId::OffAir)].active);
    QCOMPARE(
        show(rows()),
        QStringLiteral(
            "5 alarm.raised off_air\n11 transmitter.on_air \n40 alarm.acknowledged off_air\n40 alarm.cleared off_air"));
}

void RecorderTest::secretsNeverReachTheFile() {
    const QString secret = QStringLiteral("Tr0ub4dor&3-secret");
    recorder_->onSettingChanged("Login", "Hash", "$argon2id$old", "$argon2id$" + secret);
    // The whole [Login] section is masked, also a key without a secret word in its name.
    const QString user = QStringLiteral("night-operator-7q");
    recorder_->onSettingChanged("Login", "User", "anna", user);
    recorder_->onSettingChanged("Alerts", "SmtpPassword", "", secret);
    recorder_->onSettingChanged("Setting", "SETFREQ", "98.50", "98.70");
    recorder_->onLogin("anna", true);
    // The line break is stored as a question mark, so a typed user name cannot start a line of its
    // own.
    recorder_->onLogin("mallory\n=cmd", false);
    const auto r = rows();
    QCOMPARE(show(r),
             QStringLiteral("0 settings.changed Login/Hash\n0 settings.changed Login/User\n"
                            "0 settings.changed Alerts/SmtpPassword\n"
                            "0 settings.changed Setting/SETFREQ\n0 login.ok anna\n0 login.failed mallory?=cmd"));
    journal_.reset();  // closed: the WAL is folded into the file
    for (const QString& name : {path_, path_ + "-wal"}) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(name));
        QVERIFY2(!bytes.contains(user.toUtf8()), qPrintable(name));
        // The bare prefix also covers the old hash, so neither the value before the change nor the
        // one after it may be in the file.
        QVERIFY(!bytes.contains("$argon2id$"));
    }
    recorder_.reset();
}

void RecorderTest::uncleanStopAfterALeftoverMarker() {
    recorder_->start("2.0.3");
    recorder_->stop();
    QVERIFY(!QFile::exists(path_ + ".run"));
    recorder_->start("2.0.3");  // and never stopped: the marker stays
    QVERIFY(QFile::exists(path_ + ".run"));
    // This start finds the marker of the run before it and records the unclean stop ahead of its
    // own station.start.
    recorder_->start("2.0.3");
    QCOMPARE(show(rows()), QStringLiteral("0 station.start \n0 station.stop \n0 station.start \n"
                                          "0 station.unclean_stop \n0 station.start "));
}

void RecorderTest::garbageAlarmSettingsWarnOnceAndTheStationGoesOn() {
    SettingsStore store(dir_.filePath("garbage.conf"));
    store.write("Alarms", "temperature/delay_on", "soon");
    store.write("Alarms", "reflected/high", "7");
    const auto load = loadAlarmSettings(store);
    QCOMPARE(load.warnings.size(), 1);
    QVERIFY(load.warnings[0].contains("temperature/delay_on"));
    // A value that cannot be read leaves its alarm at the defaults, while the good value for the
    // next alarm is still taken.
    QCOMPARE(load.configs[0], defaultAlarmConfigs()[0]);
    QCOMPARE(load.configs[1].high, 7.0);
    recorder_->recordSettingsWarnings(load.warnings);
    QCOMPARE(show(rows()), QStringLiteral("0 settings.invalid Alarms"));
}

// Needs an event loop for the journal's answers but no GUI. The moc output is included below
// because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(RecorderTest)
#include "recorder_test.moc"
