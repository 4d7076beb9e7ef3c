// The main window on the offscreen platform: its stored layout, start-up and the settings
// load against a temporary settings file, the status display, the watchdog and the
// serial road from a pty to the readouts and the status log.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ctlhost/control_widget.h"
#include "station/core/display_rules.h"
#include "station/shell/mast_icons.h"
#include "station_fixture.h"

using namespace txwtest;

namespace {
// The next control the Tab key reaches from `w`.
QWidget* nextTabStop(QWidget* w) {
    // The focus chain is a ring, so the walk ends when it is back at the start. isVisibleTo asks
    // whether the control would show if the window did, which makes the check work on a window
    // that was never shown.
    for (QWidget* n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
        if ((n->focusPolicy() & Qt::TabFocus) && n->isVisibleTo(w->window())) return n;
    return nullptr;
}

// Readings of a locked transmitter on air with the given temperature and powers.
txw::TxStatus lockedOnAir(const std::string& temp, const std::string& forward, const std::string& reflect) {
    // On air and locked, so with normal values in the three arguments nothing here raises an
    // alarm. A test changes one thing and knows that any alarm comes from it.
    txw::TxStatus s;
    s.idText = "00012";
    s.frequencyText = "98.50";
    s.temperatureText = temp;
    s.forwardText = forward;
    s.reflectedText = reflect;
    s.voltageText = "48.0";
    s.currentText = "10.5";
    s.modulationText = "85";
    s.audioLeftText = "72";
    s.audioRightText = "110";
    s.onAir = true;
    s.frequencyLocked = true;
    return s;
}
}  // namespace

// Drives the real main window through its fixture. A test stores settings first, then asks for the
// window, and calls startUp when it needs them loaded. Readings come in as bytes through a pty, as
// setFrameReadings, which also marks the link as alive, or as plain readings followed by
// subShowStatus. Most watchdog ticks are direct onTimer1 calls, so no test waits for the timer,
// and every test has a fixture of its own.
class Form1Test : public QObject {
    Q_OBJECT
private slots:
    void layoutPlacesControlsInTheirContainers();
    void layoutStartsWithTheCreatedTexts();
    void emptyStoreStartsWithDefaults();
    void secondLoadLeavesOneSuffix();
    void unopenablePortStopsTheLoadButNotStartUp();
    void storedSwitchesAndSetPower_data();
    void storedSwitchesAndSetPower();
    void aSecondSubscriberSeesWhatTheWindowSees();
    void display_data();
    void display();
    void everyPropertyIsWrittenOnEveryUpdate();
    void noDataPatternsRaiseAMinimisedWindow();
    void anAlarmBringsTheWindowBackFromTheTray_data();
    void anAlarmBringsTheWindowBackFromTheTray();
    void watchdogBlanksAtTheSecondSilentTick();
    void watchdogKeepsTheLinkAliveOnFrames();
    void serialFrameReachesReadoutsAndStatusLog();
    void unwritableStatusLogDoesNotStopTheDisplay();
    void printAreaStartsAFreshPage();
};

// Fifteen twips make one pixel at 96 dpi. Across, 30, 120 and 360 twips are 2, 8 and 24 pixels;
// down, 0, 1200 and 360 are 0, 80 and 24. SegPanel1 therefore sits at (34, 104) in the window.
void Form1Test::layoutPlacesControlsInTheirContainers() {
    StationFixture f;
    auto& w = f.window();
    // Its position is mapped to the window below, which adds up the offsets of all its parents, so
    // a panel put into the wrong frame fails even if its own offset is right.
    auto* seg1 = w.widgets().control("SegPanel1");
    // Frame2 (30, 0) + OsenXPFrame4 (120, 1200) + SegPanel1 (360, 360), in twips.
    QCOMPARE(seg1->mapTo(&w, QPoint(0, 0)), QPoint(2 + 8 + 24, 0 + 80 + 24));
    QCOMPARE(seg1->size(), QSize(97, 29));
    QCOMPARE(w.widgets().control("SegPanel2")->size(), QSize(59, 23));
    QCOMPARE(w.widgets().control("SegPanel6")->size(), QSize(79, 29));
    QCOMPARE(w.widgets().control("SegPanel8")->size(), QSize(163, 23));
    QCOMPARE(w.widgets().control("LED1")->size(), QSize(25, 25));
    QCOMPARE(w.widgets().control("LED3")->size(), QSize(25, 17));
    QCOMPARE(w.size(), QSize(468, 519));
    // isHidden is true only for a widget that is itself hidden. A check with isVisible would prove
    // nothing here, as it is also false while the window is not shown.
    QVERIFY(w.widgets().widget("OsenXPFrame8")->isHidden());
    QVERIFY(w.widgets().widget("Text4")->isHidden());
    // Command5 lies beyond the right edge of the client area.
    QVERIFY(w.widgets().widget("Command5")->geometry().left() >= w.width());
    QCOMPARE(w.widgets().get<QPushButton>("Command4")->text(), QString("SET"));
}

// startUp is not called here, so these are the texts from the layout alone, before any setting is
// loaded.
void Form1Test::layoutStartsWithTheCreatedTexts() {
    StationFixture f;
    auto& w = f.window();
    for (int i : {1, 2, 3, 4, 5, 6, 7}) QCOMPARE(panelText(w, i), QString("-.-"));
    for (int i : {8, 9, 10}) QCOMPARE(panelText(w, i), QString("          :  "));
    QCOMPARE(w.widgets().get<QLabel>("OsenXPLabel1")->text(), QString("-----"));
    for (const char* led : {"LED1", "LED2", "LED3"}) QVERIFY(!lampLit(w, led));
    // Differs from the 100.00 that a load from an empty store puts here, which lets other tests
    // tell from this box whether the load got that far.
    QCOMPARE(w.widgets().get<QLineEdit>("Text2")->text(), QString("100.05"));
    // Neither button is chosen until the settings are loaded.
    QVERIFY(!w.widgets().get<QRadioButton>("Option1(0)")->isChecked());
    QVERIFY(!w.widgets().get<QRadioButton>("Option1(1)")->isChecked());
    // The keyboard reaches "SET" before the reflected-power box.
    const QStringList order = {"Option1(0)", "Option1(1)", "Text2", "Text3", "Command4", "Text5", "Text6"};
    // Each step starts from the previous name in the list, so a wrong order is reported at the
    // exact pair where it breaks.
    for (int i = 1; i < order.size(); ++i)
        QCOMPARE(nextTabStop(w.widgets().widget(order[i - 1])), w.widgets().widget(order[i]));
}

void Form1Test::emptyStoreStartsWithDefaults() {
    StationFixture f;
    auto& w = f.window();
    w.startUp();
    QVERIFY(!w.comm().PortOpen());
    // The watchdog runs even with no link configured.
    QVERIFY(w.timer1().isActive());
    QCOMPARE(w.timer1().interval(), 5000);
    QCOMPARE(w.windowTitle(), QString("Brevik By Vesk Broadcast [ Version 2.0.3 ]"));
    // With nothing stored the choice falls on "OFF", so pressing SET by mistake does not put the
    // transmitter on air.
    QVERIFY(w.widgets().get<QRadioButton>("Option1(1)")->isChecked());
    QCOMPARE(w.widgets().get<QLineEdit>("Text2")->text(), QString("100.00"));
    QCOMPARE(w.widgets().get<QLineEdit>("Text3")->text(), QString("5.0"));
    QCOMPARE(w.widgets().get<QLineEdit>("Text5")->text(), QString("5.0"));
    QCOMPARE(w.widgets().get<QLineEdit>("Text6")->text(), QString("45"));
    QCOMPARE(w.settings().tcpHost, std::string("0.0.0.0"));
    QCOMPARE(w.settings().serialPortText, std::string("0"));
    QCOMPARE(int(w.settings().serialSwitch), 0);
    // The readings hold the no-data patterns, but the panels keep their created texts.
    QCOMPARE(w.status().frequencyText, std::string("---.--"));
    QCOMPARE(panelText(w, 1), QString("-.-"));
}

void Form1Test::secondLoadLeavesOneSuffix() {
    StationFixture f;
    auto& w = f.window();
    w.startUp();
    // The suffix must be added to the plain caption and not to the current title, or each load
    // would append another one.
    w.subLoadSettings();
    QCOMPARE(w.windowTitle().count("[ Version"), 1);
}

void Form1Test::unopenablePortStopsTheLoadButNotStartUp() {
    StationFixture f;
    f.setting("CommON", "1");
    f.setting("TCPON", "1");
    f.setting("Comm Port", "1");
    f.setting("SETFREQ", "98.70");
    // The serial port is found in two steps: "Comm Port" holds a number, and that number is the
    // key in the "Ports" group whose value is the device path.
    f.setting("1", "/nonexistent/ttyTX", "Ports");
    auto& w = f.window();
    w.startUp();
    QVERIFY(!w.comm().PortOpen());
    // TCP is switched on in the store but is not started, because the load ends at the failed
    // serial port.
    QVERIFY(!w.network().TMgetTCP().isActive());
    // The stored 98.70 never arrives and the created text stays, so the boxes are filled only
    // after the port has been opened.
    QCOMPARE(w.widgets().get<QLineEdit>("Text2")->text(), QString("100.05"));
    QVERIFY(!w.widgets().get<QRadioButton>("Option1(0)")->isChecked());
    QVERIFY(!w.widgets().get<QRadioButton>("Option1(1)")->isChecked());
    // The version suffix is missing for the same reason: it is set in the part of the load that
    // was skipped.
    QCOMPARE(w.windowTitle(), w.baseCaption());
    QVERIFY(w.timer1().isActive());
    // The readings were set to their no-data pattern all the same.
    QCOMPARE(w.status().idText, std::string("-----"));
}

void Form1Test::storedSwitchesAndSetPower_data() {
    QTest::addColumn<QString>("commOn");
    QTest::addColumn<QString>("setPower");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<bool>("onSelected");
    // Only the value 1 opens the serial link; only 1 selects "ON" (a wrong "OFF" would take
    // the transmitter off air at the next SET).
    QTest::newRow("on, power on") << "1"
                                  << "1" << true << true;
    QTest::newRow("on, power off") << "1"
                                   << "0" << true << false;
    QTest::newRow("switch 2") << "2"
                              << "1" << false << true;
    // Cutting off the fraction would give 1 and open the port; rounding gives 2, which leaves it
    // closed.
    QTest::newRow("switch 1.5 rounds to 2") << "1.5"
                                            << "0" << false << false;
    // A half goes to the even neighbour, so 0.5 becomes 0. Rounding halves up would give 1 and
    // open the port. The stored power of 2 shows that a value other than 0 or 1 does not select
    // "ON".
    QTest::newRow("switch 0.5 rounds to 0") << "0.5"
                                            << "2" << false << false;
    // The power setting is rounded as well before it is compared with 1.
    QTest::newRow("power 1.4 rounds to 1") << "0"
                                           << "1.4" << false << true;
}

void Form1Test::storedSwitchesAndSetPower() {
    QFETCH(QString, commOn);
    QFETCH(QString, setPower);
    QFETCH(bool, portOpen);
    QFETCH(bool, onSelected);
    // Declared before the fixture and so destroyed after it: the other end of the line outlives
    // the fixture that uses it.
    PtyPair pty;
    StationFixture f;
    f.setting("CommON", commOn);
    f.setting("Comm Port", "1");
    f.setting("SETPOWER", setPower);
    f.setting("1", pty.slavePath(), "Ports");
    auto& w = f.window();
    w.startUp();
    QCOMPARE(w.comm().PortOpen(), portOpen);
    QCOMPARE(w.widgets().get<QRadioButton>("Option1(0)")->isChecked(), onSelected);
    // Exactly one of the two buttons must be chosen after a completed load, whatever the stored
    // value.
    QCOMPARE(w.widgets().get<QRadioButton>("Option1(1)")->isChecked(), !onSelected);
}

// Compares two records of the same updates: the readings as the station publishes them, and the
// panel texts read back once the window has shown them. Equal lists mean that neither side misses,
// repeats or reorders an update.
void Form1Test::aSecondSubscriberSeesWhatTheWindowSees() {
    PtyPair pty;
    StationFixture f;
    f.serialLine(pty);
    auto& w = f.window();
    w.startUp();
    w.hide();
    QStringList recorded, shown;
    QObject::connect(&w.station(), &txw::Station::statusUpdated, [&](const txw::TxStatus& s) {
        recorded << QString::fromStdString(s.frequencyText) + "/" + QString::fromStdString(s.forwardText);
    });
    QObject::connect(&w, &txw::Form1::statusShown, [&] { shown << panelText(w, 1) + "/" + panelText(w, 4); });
    std::string frame = workedFrame();
    // The frame is made healthy, since an unlocked transmitter or a high reflected power would
    // bring the hidden window back.
    frame[5] = 1;  // locked
    frame[8] = 0;  // reflected 1.0 W: no alarm brings the window up
    frame[9] = 10;
    for (int i = 0; i < 5; ++i) {
        // Each frame differs from the one before, so a lost or repeated update cannot go unnoticed
        // in the lists.
        frame[7] = char(80 + i);  // forward power 5000.0, 5002.6, ...
        pty.write(frame);
        // Waits for each frame to be published before the next is sent, so every frame gives its
        // own update. The wait also runs the event loop, without which no serial data would be
        // read.
        QTRY_COMPARE_WITH_TIMEOUT(recorded.size(), i + 1, 10000);
    }
    // Must come before the ticks below, because blanked readings count as an alarm and bring the
    // window back.
    QVERIFY(!w.isVisible());
    w.onTimer1();
    w.onTimer1();  // silent: blanks
    // Five frames and two ticks: the first tick publishes too, as it still counts the frames as
    // fresh, and the second publishes the blanked readings.
    QCOMPARE(recorded.size(), 7);
    QCOMPARE(shown, recorded);
    QCOMPARE(recorded.last(), QString("---.--/----.-"));
}

void Form1Test::display_data() {
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("forward");
    QTest::addColumn<QString>("reflect");
    QTest::addColumn<int>("tempColor");
    QTest::addColumn<int>("reflectColor");
    QTest::addColumn<bool>("raised");
    QTest::newRow("all normal") << "32.2"
                                << "100.0"
                                << "1.0" << 1 << 1 << false;
    QTest::newRow("temperature 45.0 green") << "45.0"
                                            << "100.0"
                                            << "1.0" << 1 << 1 << false;
    QTest::newRow("temperature 45.1 red") << "45.1"
                                          << "100.0"
                                          << "1.0" << 2 << 1 << true;
    QTest::newRow("reflected 5.9 of 100 green") << "30.0"
                                                << "100.0"
                                                << "5.9" << 1 << 1 << false;
    QTest::newRow("reflected 6.1 of 100 red") << "30.0"
                                              << "100.0"
                                              << "6.1" << 1 << 2 << true;
    // With no forward power there is no ratio to form, and zero reflected power must not turn red.
    QTest::newRow("both powers zero green") << "30.0"
                                            << "0.0"
                                            << "0.0" << 1 << 1 << false;
}

void Form1Test::display() {
    QFETCH(QString, temp);
    QFETCH(QString, forward);
    QFETCH(QString, reflect);
    QFETCH(int, tempColor);
    QFETCH(int, reflectColor);
    QFETCH(bool, raised);
    StationFixture f;
    auto& w = f.window();
    // Minimised first, so that an alarm has something to undo and the raised column can be
    // checked.
    w.showMinimized();
    txw::TxStatus s = lockedOnAir(temp.toStdString(), forward.toStdString(), reflect.toStdString());
    w.station().setReadings(s);
    // setReadings only puts the readings in place here; this call draws them and decides whether
    // to raise the window.
    w.subShowStatus();
    QCOMPARE(panelColor(w, 2), tempColor);
    QCOMPARE(panelColor(w, 5), reflectColor);
    QCOMPARE(!w.isMinimized(), raised);
    QCOMPARE(panelText(w, 1), QString("98.50"));
    QCOMPARE(panelText(w, 2), temp);
    QCOMPARE(panelText(w, 4), forward);
    QCOMPARE(panelText(w, 6), QString("48.0"));
    QCOMPARE(panelText(w, 7), QString("10.5"));
    QCOMPARE(panelText(w, 3), QString("85"));
    // The bars have nine, eight and twelve marks for the readings 85, 72 and 110. Marks after the
    // tenth go behind the colon, and shorter bars are padded so that the colon stays in its place.
    QCOMPARE(panelText(w, 8), QString("||||||||| :  "));
    QCOMPARE(panelText(w, 9), QString("||||||||  :  "));
    QCOMPARE(panelText(w, 10), QString("||||||||||:||"));
    QCOMPARE(w.widgets().get<QLabel>("OsenXPLabel1")->text(), QString("00012"));
    // LED2 follows "on air" and LED3 follows "frequency locked".
    QVERIFY(lampLit(w, "LED2"));
    QVERIFY(lampLit(w, "LED3"));
}

void Form1Test::everyPropertyIsWrittenOnEveryUpdate() {
    StationFixture f;
    auto& w = f.window();
    changeReadings(w, [](txw::TxStatus& s) { txw::subBlankStatus(s); });
    // The spies are attached after the readings were changed, so that only the two calls below are
    // counted.
    QSignalSpy freq(w.widgets().control("SegPanel1"), &ctlhost::ControlWidget::controlPropertyChanged);
    QSignalSpy temp(w.widgets().control("SegPanel2"), &ctlhost::ControlWidget::controlPropertyChanged);
    QSignalSpy lock(w.widgets().control("LED3"), &ctlhost::ControlWidget::controlPropertyChanged);
    w.subShowStatus();
    w.subShowStatus();  // the same readings again
    QCOMPARE(freq.count(), 2);
    QCOMPARE(temp.count(), 4);  // text and colour, twice
    QCOMPARE(lock.count(), 2);
    // Each pass writes the text and then the colour, so index 3 is the colour of the second pass.
    // The signal's first argument is the property name.
    QCOMPARE(temp.at(3).at(0).toString(), QString("DigitColor"));
}

void Form1Test::noDataPatternsRaiseAMinimisedWindow() {
    StationFixture f;
    auto& w = f.window();
    w.showMinimized();
    QVERIFY(w.isMinimized());
    changeReadings(w, [](txw::TxStatus& s) { txw::subBlankStatus(s); });
    w.subShowStatus();
    QVERIFY(!w.isMinimized());
    QVERIFY(!lampLit(w, "LED2"));
    QVERIFY(!lampLit(w, "LED3"));
    // The dashes are not taken for values above a limit: the window is raised, but no panel turns
    // red.
    QCOMPARE(panelColor(w, 2), 1);
    QCOMPARE(panelColor(w, 5), 1);
    QCOMPARE(panelText(w, 8), QString("          :  "));
    QCOMPARE(panelText(w, 1), QString("---.--"));
    QCOMPARE(w.widgets().get<QLabel>("OsenXPLabel1")->text(), QString("-----"));
}

// The first column is a keyword that the test turns into one change to otherwise healthy readings.
void Form1Test::anAlarmBringsTheWindowBackFromTheTray_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("healthy stays in the tray") << "" << false;
    QTest::newRow("unlocked") << "unlocked" << true;
    QTest::newRow("off air") << "off air" << true;
    QTest::newRow("temperature 45.1") << "hot" << true;
    QTest::newRow("reflected 6.1 of 100") << "reflecting" << true;
    QTest::newRow("no data") << "blank" << true;
}

// Hidden in the notification area (not only minimised), the window comes back exactly when the
// readings show an alarm, and stays away on healthy ones.
void Form1Test::anAlarmBringsTheWindowBackFromTheTray() {
    QFETCH(QString, change);
    QFETCH(bool, comesBack);
    StationFixture f;
    auto& w = f.window();
    w.hide();
    QVERIFY(w.isInTray());
    // Starts healthy and changes one thing per row, so each alarm is shown to be enough by itself.
    txw::TxStatus s = lockedOnAir("32.2", "100.0", "1.0");
    if (change == "unlocked") s.frequencyLocked = false;
    if (change == "off air") s.onAir = false;
    if (change == "hot") s.temperatureText = "45.1";
    if (change == "reflecting") s.reflectedText = "6.1";
    if (change == "blank") txw::subBlankStatus(s);
    w.station().setReadings(s);
    w.subShowStatus();
    QCOMPARE(w.isVisible(), comesBack);
    // Tray and screen exclude each other, so coming back must also end the tray state.
    QCOMPARE(w.isInTray(), !comesBack);
}

void Form1Test::watchdogBlanksAtTheSecondSilentTick() {
    StationFixture f;
    auto& w = f.window();
    w.startUp();
    txw::TxStatus readings = w.status();
    readings.frequencyText = "87.50";
    // Unlike setReadings with subShowStatus, this counts as a received frame, which the next tick
    // looks for.
    w.station().setFrameReadings(readings, txw::UpdateSource::Tcp);  // a frame came in before this tick
    // The tray shows the radiating mast while frames come in, the plain one after a silent tick.
    const auto trayShows = [&w](bool radiating) {
        // Two QIcon objects cannot be compared directly, so both are drawn at 16 pixels and the
        // images are compared.
        return w.trayIcon().icon().pixmap(16).toImage() == txw::mastIcon(radiating).pixmap(16).toImage();
    };
    // The tick uses up the mark left by the frame. With a timer of 5000 ms the readings therefore
    // go blank between 5 and 10 seconds after the last frame, depending on when it came in.
    w.onTimer1();
    QVERIFY(lampLit(w, "LED1"));
    QVERIFY(trayShows(true));
    QCOMPARE(panelText(w, 1), QString("87.50"));
    QVERIFY(w.timer1().isActive());
    w.onTimer1();  // first tick without a frame since the previous one
    QVERIFY(!lampLit(w, "LED1"));
    QVERIFY(trayShows(false));
    QCOMPARE(panelText(w, 1), QString("---.--"));
    // One frame is enough to recover after a silent spell; nothing has to be reset first.
    w.station().setFrameReadings(w.status(), txw::UpdateSource::Tcp);
    w.onTimer1();
    QVERIFY(trayShows(true));
}

void Form1Test::watchdogKeepsTheLinkAliveOnFrames() {
    StationFixture f;
    auto& w = f.window();
    w.startUp();
    // Three rounds, because a mark that was never cleared or a count of silent ticks that kept
    // growing would not show in the first.
    for (int tick = 0; tick < 3; ++tick) {
        // A TCP reply or a serial frame marks the link as seen in the same way.
        txw::TxStatus readings = w.status();
        readings.frequencyText = "98.70";
        w.station().setFrameReadings(readings, txw::UpdateSource::Tcp);
        w.onTimer1();
        QVERIFY(lampLit(w, "LED1"));
        QCOMPARE(panelText(w, 1), QString("98.70"));
    }
    QVERIFY(!QFile::exists(f.statusLogPath()));  // ticks never write the status log
}

void Form1Test::serialFrameReachesReadoutsAndStatusLog() {
    PtyPair pty;
    StationFixture f;
    f.serialLine(pty);
    auto& w = f.window();
    w.startUp();
    QVERIFY(w.comm().PortOpen());
    w.showMinimized();
    QVERIFY(w.isMinimized());
    const std::string frame = workedFrame();
    // The frame goes out in two pieces, as a serial line may deliver it, so the receiver has to
    // keep the first ten bytes until the rest arrives.
    pty.write(frame.substr(0, 10));
    // Runs the event loop, which lets the window read the first piece before the second is sent.
    QTest::qWait(50);
    pty.write(frame.substr(10));
    QTRY_COMPARE_WITH_TIMEOUT(panelText(w, 1), QString("87.50"), 10000);
    QCOMPARE(panelText(w, 4), QString("5000.0"));
    QCOMPARE(panelText(w, 5), QString("875.0"));
    QCOMPARE(panelColor(w, 5), 2);  // 875 W reflected of 5000 W forward is an alarm
    QCOMPARE(panelText(w, 2), QString("32.2"));
    QCOMPARE(w.widgets().get<QLabel>("OsenXPLabel1")->text(), QString("08001"));
    QVERIFY(lampLit(w, "LED2"));
    QVERIFY(!lampLit(w, "LED3"));
    QVERIFY(!w.isMinimized());  // unlocked: the window came back
    // Read without a further wait: by the time the readouts show the frame, its log record has to
    // be on disk.
    const QString log = f.readStatusLog();
    QVERIFY2(log.contains("ID          \t08001\r\n"), qPrintable(log));
    QVERIFY(log.contains("Power       \tON\r\n"));
    QVERIFY(log.contains("Frequency   \t87.50 Mhz\r\n"));
    QVERIFY(log.contains("Freq Status \tUnlock\r\n"));
    // An empty line closes each record, and lines end in CR LF.
    QVERIFY(log.endsWith("Mod        \t9 W\r\n\r\n"));
}

void Form1Test::unwritableStatusLogDoesNotStopTheDisplay() {
    PtyPair pty;
    StationFixture f;
    QTemporaryDir logDir;
    // A plain file where the log's folder should be: the log cannot be written until it goes.
    const QString blocker = logDir.filePath("state");
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // this statement.
    QFile(blocker).open(QIODevice::WriteOnly);
    const QString logPath = blocker + "/Log-Vesk.txt";
    f.setting("StatusLog", logPath, "Files");
    f.serialLine(pty);
    auto& w = f.window();
    w.startUp();
    QVERIFY(w.comm().PortOpen());
    // Attached after startUp, so that only updates from here on are counted.
    QSignalSpy shown(&w, &txw::Form1::statusShown);
    pty.write(workedFrame());
    // The log is tried and fails for this frame, yet the update still has to reach the window.
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);
    QCOMPARE(panelText(w, 1), QString("87.50"));
    QVERIFY(!QFile::exists(logPath));
    // Given up for this frame, not kept pending: the tick after the folder can be made writes
    // nothing; the next frame writes the log.
    QVERIFY(QFile::remove(blocker));
    w.onTimer1();
    QVERIFY(!QFile::exists(logPath));
    // Taken after the tick, because a tick shows the status too and would otherwise be mistaken
    // for the second frame.
    const int shownBefore = shown.count();
    pty.write(workedFrame());
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), shownBefore + 1, 10000);
    QFile log(logPath);
    // Nothing in the test creates the folder after the blocker is removed, so the log writer has
    // to do it.
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("Frequency   \t87.50 Mhz\r\n"));
}

void Form1Test::printAreaStartsAFreshPage() {
    StationFixture f;
    auto& w = f.window();
    w.printLine("Connected to 127.0.0.1[7]");
    w.printLine("Closed");
    QCOMPARE(w.printedLines().size(), 2);
    // Drops the lines of the old page; what is printed next starts the list again at its first
    // entry.
    w.newPage();
    QVERIFY(w.printedLines().isEmpty());
    w.printLine("Remote not Responce !");
    QCOMPARE(w.printedLines(), QStringList{"Remote not Responce !"});
}

// Starts a full QApplication, which widgets need; a QCoreApplication would abort as soon as the
// first one is made.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
