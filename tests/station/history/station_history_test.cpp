// The history fed by the real station, as the program joins them: frames on a pty reach the
// station's serial intake, its status updates reach the history, and the seconds land in the
// profile's history file; blanked readings after silent watchdog ticks leave a gap.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "station/core/settings_store.h"
#include "station/history/history.h"
#include "station/history/history_store.h"
#include "station/live/station.h"
#include "tests/support/pty_pair.h"

using namespace txw;
using namespace txw::history;

class StationHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void framesOnTheLineBecomeSecondsInTheProfile();
};

void StationHistoryTest::framesOnTheLineBecomeSecondsInTheProfile() {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
    // 87.50 MHz, 5000.0 W forward, 875.0 W reflected, 32.2 C: one frame and its line end.
    txwtest::PtyPair line;
    quint64 sent = 0;
    Station* seen = nullptr;
    // One frame at a time, each once the station has decoded the one before.
    auto send = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            line.write(txwtest::workedFrame());
            ++sent;
            QTRY_COMPARE_WITH_TIMEOUT(seen->framesDecoded(), sent, 10000);
        }
    };

    SettingsStore store;
    store.write(QStringLiteral("Setting"), QStringLiteral("CommON"), QStringLiteral("1"));
    store.write(QStringLiteral("Setting"), QStringLiteral("Comm Port"), QStringLiteral("1"));
    store.write(QStringLiteral("Ports"), QStringLiteral("1"), line.slavePath());
    store.write(QStringLiteral("History"), QStringLiteral("KeepSecondsDays"), QStringLiteral("2"));

    std::int64_t now = 1'800'000'000'000;
    const HistoryConfig config = historyConfig(store);
    QCOMPARE(config.path, home.filePath(QStringLiteral("state/Vesk/history.db")));
    QCOMPARE(config.keepSeconds, std::int64_t{2 * 86400});
    Station station(store);
    seen = &station;
    History history(config, [&now] { return now; });
    connect(&station, &Station::statusUpdated, &history, &History::onStatusUpdated);
    history.start();
    station.startUp();
    QVERIFY(station.comm().PortOpen());

    send(3);
    QTRY_COMPARE_WITH_TIMEOUT(station.framesDecoded(), quint64{3}, 10000);
    now += 1000;
    send(2);
    QTRY_COMPARE_WITH_TIMEOUT(station.framesDecoded(), quint64{5}, 10000);
    // Two silent ticks blank the readings: their updates add nothing.
    now += 1000;
    station.onWatchdogTick();
    station.onWatchdogTick();
    now += 1000;
    send(1);
    QTRY_COMPARE_WITH_TIMEOUT(station.framesDecoded(), quint64{6}, 10000);
    history.stop();

    StoreError error;
    auto reader = HistoryStore::openReadOnly(config.path, &error);
    QVERIFY2(reader, qPrintable(error.describe()));
    const auto rows = reader->rows(Tier::Seconds, 0, now / 1000 + 1, &error);
    QCOMPARE(rows.size(), std::size_t{3});
    QCOMPARE(rows[0].start, std::int64_t{1'800'000'000});
    QCOMPARE(rows[0].frames, 3);
    QCOMPARE(rows[1].frames, 2);
    QCOMPARE(rows[2].start, std::int64_t{1'800'000'003});  // second 2 is a gap
    for (const Record& r : rows) {
        QCOMPARE(r.stats[Frequency].min, 8750);
        QCOMPARE(r.stats[Forward].max, 50000);
        QCOMPARE(r.stats[Temperature].min, 322);
        QCOMPARE(int(r.sources), int(FromSerial));
        QCOMPARE(r.onAirFrames, r.frames);
        QCOMPARE(r.lockedFrames, 0);
    }
}

QTEST_GUILESS_MAIN(StationHistoryTest)
#include "station_history_test.moc"
