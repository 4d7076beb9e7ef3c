// The station without any window: both intakes, the watchdog and the status log, observed only
// through the station's signals and files, as the journal, the history and the exporters see it.

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/loopback_peer.h"
#include "tests/support/pty_pair.h"
#include "station/core/display_rules.h"
#include "station/core/settings_store.h"
#include "station/core/telemetry.h"
#include "station/live/station.h"

// Feeds known frames and replies to a Station over a pseudo-terminal and a loopback TCP peer, and
// checks the signals and log files that result. Settings a test depends on go into the store
// before the station is built on it. Where the watchdog matters, the test stops timer1 and calls
// onWatchdogTick() itself, so that a tick falls exactly between two known steps. Collected updates
// keep the readings together with the view computed from them, so raw numbers and displayed text
// can be compared side by side.
Q_DECLARE_METATYPE(txw::TxStatus)

namespace {

// A file that can't be opened reads as empty, so a missing log fails the comparison in the test.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One statusUpdated: the readings, where they came from, and what the window makes of them.
struct Update {
    // A copy, because the signal passes a reference and the tests read the record after later
    // updates have come.
    txw::TxStatus status;
    txw::UpdateSource source;
    txw::StatusView view;
};

}  // namespace

class StationTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Held by pointer so that init() can build a new store once the environment points at the new
    // profile.
    std::unique_ptr<txw::SettingsStore> store_;

    // The section comes last because most keys belong to "Setting"; the device path of a port goes
    // to "Ports" under the port's number.
    void set(const char* key, const QString& value, const char* section = "Setting") {
        store_->write(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }

private slots:
    void init() {
        // One temporary folder serves the whole run, and the counter gives each round its own
        // profile in it. Without that, settings and logs would carry over, and the checks that no
        // status log exists could fail because of an earlier test.
        static int round = 0;
        const QString profile = home_.filePath(QString::number(++round));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(profile + "/config"));
        qputenv("XDG_STATE_HOME", QFile::encodeName(profile + "/state"));
        store_ = std::make_unique<txw::SettingsStore>();
    }

    void aSerialFrameIsOneUpdateAndAStatusLog() {
        txwtest::PtyPair pty;
        set("CommON", "1");
        set("Comm Port", "1");
        set("1", pty.slavePath(), "Ports");
        txw::Station station(*store_);
        // Filled by the lambda below, which is connected before startUp() so that no update is
        // missed.
        std::vector<Update> updates;
        connect(&station, &txw::Station::statusUpdated, [&](const txw::TxStatus& s, txw::UpdateSource from) {
            updates.push_back({s, from, txw::computeStatusView(s)});
        });
        station.startUp();
        QVERIFY(station.comm().PortOpen());
        pty.write(txwtest::workedFrame());
        QTRY_COMPARE_WITH_TIMEOUT(updates.size(), std::size_t{1}, 10000);
        // This refers into the vector, and a later push_back may move the elements. It must not be
        // used once events run again and another update can arrive.
        const Update& u = updates.front();
        QCOMPARE(int(u.source), int(txw::UpdateSource::Serial));
        QCOMPARE(u.view.panelText[1], std::string("87.50"));
        QCOMPARE(u.view.panelText[4], std::string("5000.0"));
        QCOMPARE(u.view.panelText[5], std::string("875.0"));
        QCOMPARE(u.view.reflectColor, txw::kDigitRed);
        QVERIFY(u.view.onAir);
        QVERIFY(!u.view.frequencyLocked);
        QVERIFY(u.view.raiseWindow);
        QVERIFY(u.status.raw.valid);
        // The raw readings are scaled whole numbers: 8750 is shown as 87.50 and 50000 as 5000.0,
        // so the frequency counts hundredths and the forward power tenths.
        QCOMPARE(u.status.raw.freq, 8750);
        QCOMPARE(u.status.raw.forward, 50000);
        QCOMPARE(u.status.raw.temp, 322);
        QCOMPARE(station.framesDecoded(), quint64{1});
        QVERIFY(contents(station.statusLogPath()).contains("Frequency   \t87.50 Mhz\r\n"));
        // A line that is not a frame is counted as dropped and shows nothing.
        pty.write("noise\r\n");
        // Once the dropped line is counted it has been dealt with, so the unchanged number of
        // updates below shows that it caused none.
        QTRY_COMPARE_WITH_TIMEOUT(station.linesDropped(), quint64{1}, 10000);
        QCOMPARE(updates.size(), std::size_t{1});
    }

    void aTcpReplyIsAnUpdateAndAMessageLogLine() {
        // The peer gives the same reply to whatever it is asked, on a port read back from it for
        // the settings.
        txw::test::LoopbackPeer peer(
            {[](const std::string&) { return std::optional<std::string>(txw::test::kExampleReply); }});
        set("TCPON", "1");
        set("IP", "127.0.0.1");
        set("PORT", QString::fromStdString(peer.portText()));
        txw::Station station(*store_);
        std::vector<Update> updates;
        connect(&station, &txw::Station::statusUpdated, [&](const txw::TxStatus& s, txw::UpdateSource from) {
            updates.push_back({s, from, txw::computeStatusView(s)});
        });
        QSignalSpy printed(&station, &txw::Station::linePrinted);
        station.startUp();
        // Stopped so that no tick of its own comes between the reply and the tick made by hand
        // below.
        station.timer1().stop();
        // Polling every 10 ms brings the first reply soon, without waiting for the normal
        // interval.
        station.network().TMgetTCP().setInterval(10);
        station.network().TMgetTCP().start();
        QTRY_VERIFY_WITH_TIMEOUT(!updates.empty(), 15000);
        // No new request starts from here on, so the checks below work on what has already
        // arrived.
        station.network().TMgetTCP().stop();
        const Update& u = updates.front();
        QCOMPARE(int(u.source), int(txw::UpdateSource::Tcp));
        QCOMPARE(u.view.panelText[1], std::string("98.70"));
        QCOMPARE(u.status.raw.freq, 9870);
        QCOMPARE(u.status.raw.forward, 500);
        QVERIFY(contents(station.messageLogPath()).startsWith(QByteArray(txw::test::kExampleReply) + "\r\n"));
        QVERIFY(!QFile::exists(station.statusLogPath()));  // only serial frames write it
        QVERIFY(!printed.isEmpty());
        // The reply counts as a frame for the watchdog: the next tick keeps the readings.
        QSignalSpy ticked(&station, &txw::Station::watchdogTicked);
        station.onWatchdogTick();
        QCOMPARE(ticked.count(), 1);
        // The argument is true because a reply came in since the start; the readings then stay as
        // they were.
        QVERIFY(ticked.at(0).at(0).toBool());
        QCOMPARE(updates.back().view.panelText[1], std::string("98.70"));
        QVERIFY(!QFile::exists(station.statusLogPath()));
    }

    void anAdapterPluggedInAfterTheStartIsOpenedByTheWatchdog() {
        QTemporaryDir dir;
        // The path stays the same throughout the test. Creating the link later stands for plugging
        // in the adapter, as the configured port then leads to a working terminal.
        const QString device = dir.filePath("ttyUSB0");  // a link to the pty, made later
        set("CommON", "1");
        set("Comm Port", "1");
        set("1", device, "Ports");
        txw::Station station(*store_);
        QSignalSpy restored(&station, &txw::Station::serialPortRestored);
        station.startUp();  // the open fails: no such device yet
        QVERIFY(!station.comm().PortOpen());
        station.timer1().stop();
        station.onWatchdogTick();
        QVERIFY(!station.comm().PortOpen());  // still missing: tried quietly, no box
        txwtest::PtyPair pty;
        QVERIFY(QFile::link(pty.slavePath(), device));
        // The second tick finds the device and opens it without another startUp(). The signal must
        // come once, for this change from closed to open.
        station.onWatchdogTick();
        QVERIFY(station.comm().PortOpen());
        QCOMPARE(restored.count(), 1);
        std::vector<Update> updates;
        connect(&station, &txw::Station::statusUpdated, [&](const txw::TxStatus& s, txw::UpdateSource from) {
            updates.push_back({s, from, txw::computeStatusView(s)});
        });
        pty.write(txwtest::workedFrame());
        QTRY_COMPARE_WITH_TIMEOUT(updates.size(), std::size_t{1}, 10000);
        QCOMPARE(updates.front().view.panelText[1], std::string("87.50"));
    }

    void silentTicksBlankTheReadingsAndTellTheLinkWentOnce() {
        txw::Station station(*store_);
        station.startUp();
        station.timer1().stop();
        QSignalSpy link(&station, &txw::Station::linkChanged);
        std::vector<Update> updates;
        connect(&station, &txw::Station::statusUpdated, [&](const txw::TxStatus& s, txw::UpdateSource from) {
            updates.push_back({s, from, txw::computeStatusView(s)});
        });
        txw::TxStatus readings = station.status();
        readings.frequencyText = "98.70";
        readings.raw.valid = true;
        // Hands in readings as an arriving frame would, so the next tick counts the link as alive
        // without any real connection.
        station.setFrameReadings(readings, txw::UpdateSource::Tcp);
        station.onWatchdogTick();
        QCOMPARE(link.count(), 1);
        QCOMPARE(link.at(0).at(0).toBool(), true);
        QCOMPARE(updates.back().view.panelText[1], std::string("98.70"));
        station.onWatchdogTick();
        station.onWatchdogTick();
        // Of the three ticks, the first has a frame behind it and the other two have none. The
        // link is therefore told as up once and as down once, and the third tick adds no signal.
        QCOMPARE(link.count(), 2);
        QCOMPARE(link.at(1).at(0).toBool(), false);
        // One update comes from the readings handed in and one from each of the two silent ticks;
        // the tick that found a frame sends none. The silent ones carry blanked text and readings
        // marked as not valid.
        QCOMPARE(updates.size(), std::size_t{3});
        for (std::size_t i = 1; i < 3; ++i) {
            QCOMPARE(int(updates[i].source), int(txw::UpdateSource::Watchdog));
            QCOMPARE(updates[i].view.panelText[1], std::string("---.--"));
            QVERIFY(!updates[i].status.raw.valid);
        }
        // The test stopped this timer earlier, so finding it active means the calls since then
        // have started it again, at five seconds.
        QVERIFY(station.timer1().isActive());
        QCOMPARE(station.timer1().timerType(), Qt::PreciseTimer);
        QCOMPARE(station.timer1().interval(), 5000);
    }

    // The address a "Set &Address" replaces is the one the telemetry shows: none while the
    // readings are blanked, also when the frames since carried no valid identifier.
    void theAddressReplacedIsTheOneTheTelemetryShows_data() {
        QTest::addColumn<QString>("frames");
        QTest::addColumn<QString>("previous");
        QTest::newRow("blanked") << ""
                                 << "";
        QTest::newRow("a frame") << "good"
                                 << "08001";
        QTest::newRow("a frame without a valid identifier") << "bad id"
                                                            << "";
        QTest::newRow("a frame, then one without a valid identifier") << "good,bad id"
                                                                      << "08001";
    }
    void theAddressReplacedIsTheOneTheTelemetryShows() {
        QFETCH(QString, frames);
        QFETCH(QString, previous);
        txw::Station station(*store_);
        station.startUp();
        station.timer1().stop();
        txw::TxStatus readings = station.status();
        // The first row has an empty list and decodes nothing, which leaves the readings blanked
        // as they were after the start.
        for (const QString& kind : frames.split(',', Qt::SkipEmptyParts)) {
            std::string frame = txwtest::workedFrame();
            // Spoils the identifier and leaves the rest of the frame as it was.
            if (kind == "bad id") frame[0] = char(128);
            // Decoding updates the same readings in place, so a frame without a valid identifier
            // keeps the one before it: "good,bad id" still gives 08001, while "bad id" alone gives
            // an empty text.
            txw::decodeTelemetryFrame(frame, readings);
        }
        station.setReadings(readings);
        QSignalSpy written(&station, &txw::Station::addressWritten);
        // No link is set up in this test; the report and the signal come all the same.
        const txw::AddressReport report = station.writeAddress("5");
        QCOMPARE(QString::fromStdString(report.previous), previous);
        QCOMPARE(written.count(), 1);
    }

    void messagesWithoutAWindowDoNotWait() {
        // A set-point press with no link chosen and no window: the station goes on at once.
        txw::Station station(*store_);
        station.startUp();
        QSignalSpy finished(&station, &txw::Station::setFinished);
        txw::SetpointInput panel{0, "98.70", "50\xB0", "5.0", "45"};
        // The call returns Done and reports its end once, even though there is no link to send
        // over.
        QCOMPARE(int(station.sendSetpoints(panel, "0")), int(txw::SetResult::Done));
        QCOMPARE(finished.count(), 1);
        // The set-points are stored as they stand, the degree sign included.
        QCOMPARE(txw::storedSetpoints(*store_).forward, std::string("50\xB0"));
        // The degree sign is the single byte B0 in the set-point and the character U+00B0 in the
        // store. Reading it back through storedSetpoints() gives the byte again, so the text
        // survives the round trip.
        QCOMPARE(store_->read("Setting", "SETPOWERT", {}), QString::fromUtf8("50\u00B0"));
    }
};

QTEST_GUILESS_MAIN(StationTest)
#include "station_test.moc"
