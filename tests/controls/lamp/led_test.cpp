// The LED control against a recording site: its notifications, the rules that
// start and stop its blink timer (with real ticks on the event loop), its
// persistence and its property access by name.
#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "controls/lamp/lamp_timer.h"
#include "controls/lamp/led.h"
#include "ctlhost/host_error.h"
#include "ctlhost/prop_value.h"
#include "tests/controls/lamp/recording_site.h"

using lampctl::LED;
using lampctl::LEDColorSelection;
using Names = std::vector<std::string>;

namespace {

constexpr std::int16_t True = -1;
constexpr std::int16_t False = 0;
constexpr int kCentre = 21;   // of the 45-pixel design size
constexpr int kWait = 10000;  // generous bound for a tick on a loaded machine

QRgb centrePixel(lamptest::RecordingSite& site) { return site.surface().pixel(kCentre, kCentre); }
bool isBright(LED& led) { return led.fields().LitPhase != 0; }

// Where the lamp was first shown in this colour from the given show on, if it was.
std::optional<std::size_t> shownAt(const lamptest::RecordingSite& site, std::size_t from, QRgb color) {
    for (std::size_t i = from; i < site.shownCentres.size(); ++i)
        if (site.shownCentres[i] == color) return i;
    return std::nullopt;
}

// A lamp of the design size, set up as a new instance.
struct NewLamp {
    lamptest::RecordingSite site{45, 45};
    LED led{site};
    NewLamp() { led.initProperties(); }
};

}  // namespace

class LedTest : public QObject {
    Q_OBJECT

private slots:
    void newLampPaintsDarkRedWithFourNotifications();
    void exactlyTrueStartsTheTimer_data();
    void exactlyTrueStartsTheTimer();
    void blinkWhileOffNeitherPaintsNorStartsTheTimer();
    void intervalWhileDisabledOnlyStores();
    void intervalWhileEnabledRestartsTheTimer();
    void negativeIntervalIsKeptButSilent();
    void blinkTimerIsPreciseAndKeepsItsInterval();
    void blinkingAlternatesAndAnyLitStateGoesDark();
    void blinkFalseInTheDarkPhaseTurnsBrightAndStops();
    void stateFalseStopsBlinkingAndStateTrueResumes();
    void colourOutsideTheFourPaintsGreen();
    void savedBlinkingLampComesBackBlinking();
    void defaultLampSavesNothingAndLoadsInOrder();
    void propertiesByName();
    void propertyByNameErrors_data();
    void propertyByNameErrors();
    void repaintDrawsOverAndResizeLaysTheBackground();
};

void LedTest::newLampPaintsDarkRedWithFourNotifications() {
    NewLamp lamp;
    auto& [site, led] = lamp;
    QCOMPARE(site.changes, (Names{"State", "Blink", "Interval", "Color"}));
    QCOMPARE(centrePixel(site), qRgb(82, 0, 0));
    QCOMPARE(site.surface().pixel(kCentre, kCentre - 16), site.colors.buttonFace);  // dark gleam
    QCOMPARE(site.surface().pixel(0, 0), site.colors.buttonFace);                   // background
    QVERIFY(site.surfaceChanges > 0);
    const lampctl::LedFields& f = led.fields();
    QCOMPARE(f.defaultState, False);
    QCOMPARE(f.defaultBlink, False);
    QCOMPARE(f.defaultInterval, std::int16_t{0});
    QCOMPARE(f.defaultColor, lampctl::LED_Red);
    QVERIFY(!led.blinkTimer().enabled());
    QCOMPARE(led.blinkTimer().interval(), 0);
}

// The setters look for exactly -1 in State and Blink; any other non-zero State
// still lights the lamp.
void LedTest::exactlyTrueStartsTheTimer_data() {
    QTest::addColumn<bool>("stateFirst");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("blink");
    QTest::addColumn<bool>("timerEnabled");
    QTest::addColumn<bool>("bright");
    QTest::newRow("State -1 then Blink -1") << true << -1 << -1 << true << true;
    QTest::newRow("Blink -1 then State -1") << false << -1 << -1 << true << true;
    QTest::newRow("Blink -1 then State 1") << false << 1 << -1 << true << true;
    QTest::newRow("State 1 then Blink -1") << true << 1 << -1 << false << true;
    QTest::newRow("State -1 then Blink 1") << true << -1 << 1 << false << true;
    QTest::newRow("Blink 1 then State -1") << false << -1 << 1 << false << true;
    QTest::newRow("Blink -1 then State 0") << false << 0 << -1 << false << false;
    QTest::newRow("State -1 then Blink 0") << true << -1 << 0 << false << true;
}

void LedTest::exactlyTrueStartsTheTimer() {
    QFETCH(bool, stateFirst);
    QFETCH(int, state);
    QFETCH(int, blink);
    QFETCH(bool, timerEnabled);
    QFETCH(bool, bright);
    NewLamp lamp;
    auto& [site, led] = lamp;
    led.setInterval(250);
    if (stateFirst) {
        led.setState(std::int16_t(state));
        led.setBlink(std::int16_t(blink));
    } else {
        led.setBlink(std::int16_t(blink));
        led.setState(std::int16_t(state));
    }
    QCOMPARE(led.blinkTimer().enabled(), timerEnabled);
    QCOMPARE(led.blinkTimer().ticking(), timerEnabled);
    QCOMPARE(led.blinkTimer().interval(), timerEnabled ? 250 : 0);
    QCOMPARE(isBright(led), bright);
    QCOMPARE(centrePixel(site), bright ? qRgb(255, 0, 0) : qRgb(82, 0, 0));
}

void LedTest::blinkWhileOffNeitherPaintsNorStartsTheTimer() {
    NewLamp lamp;
    auto& [site, led] = lamp;
    led.setInterval(40);
    site.forget();
    const QImage before = site.surface().image().copy();
    led.setBlink(True);
    QCOMPARE(site.changes, Names{"Blink"});
    QCOMPARE(site.surfaceChanges, 0);
    QCOMPARE(site.surface().image(), before);
    QVERIFY(!led.blinkTimer().enabled());

    led.setState(True);  // now the stored Blink takes effect, at the current Interval
    QVERIFY(led.blinkTimer().enabled());
    QCOMPARE(led.blinkTimer().interval(), 40);
    QCOMPARE(centrePixel(site), qRgb(255, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(shownAt(site, 0, qRgb(82, 0, 0)), kWait);
}

void LedTest::intervalWhileDisabledOnlyStores() {
    NewLamp lamp;
    auto& [site, led] = lamp;
    led.setState(True);
    site.forget();
    led.setInterval(500);
    QCOMPARE(led.interval(), std::int16_t{500});
    QCOMPARE(site.changes, Names{"Interval"});
    QCOMPARE(site.surfaceChanges, 0);
    QVERIFY(!led.blinkTimer().enabled());
    QCOMPARE(led.blinkTimer().interval(), 0);
}

// At an interval of 0 the timer is enabled but silent; a new interval restarts it
// and the ticks begin. A long interval replaced by a short one ticks soon, so the
// countdown really restarted with the new value.
void LedTest::intervalWhileEnabledRestartsTheTimer() {
    NewLamp lamp;
    auto& [site, led] = lamp;
    led.setState(True);
    led.setBlink(True);
    QVERIFY(led.blinkTimer().enabled());
    QVERIFY(!led.blinkTimer().ticking());
    site.forget();
    led.setInterval(30);
    QCOMPARE(site.changes, Names{"Interval"});
    QCOMPARE(site.surfaceChanges, 0);  // nothing painted by the assignment itself
    QVERIFY(led.blinkTimer().ticking());
    QCOMPARE(led.blinkTimer().interval(), 30);
    QTRY_VERIFY_WITH_TIMEOUT(shownAt(site, 0, qRgb(82, 0, 0)), kWait);

    led.setInterval(30000);
    led.setBlink(True);  // back to bright, ticking every 30 s
    QVERIFY(isBright(led));
    const std::size_t from = site.shownCentres.size();
    led.setInterval(20);
    QTRY_VERIFY_WITH_TIMEOUT(shownAt(site, from, qRgb(82, 0, 0)), kWait);
}

// The setter passes a negative interval on unchecked; the timer treats it as 0.
void LedTest::negativeIntervalIsKeptButSilent() {
    NewLamp lamp;
    auto& [site, led] = lamp;
    led.setInterval(100);
    led.setState(True);
    led.setBlink(True);
    QVERIFY(led.blinkTimer().ticking());
    led.setInterval(-5);
    QCOMPARE(led.interval(), std::int16_t{-5});
    QCOMPARE(led.blinkTimer().interval(), -5);
    QVERIFY(led.blinkTimer().enabled());
    QVERIFY(!led.blinkTimer().ticking());
    led.setInterval(30);
    QVERIFY(led.blinkTimer().ticking());
}

// A coarse timer lets every tick wander by up to 5 % of the interval. The blink timer is a
// precise one, and the typical gap between its ticks is the interval: the median of a few
// gaps, so that one late tick on a busy machine does not decide.
void LedTest::blinkTimerIsPreciseAndKeepsItsInterval() {
    QElapsedTimer clock;
    std::vector<qint64> ticksNs;
    lampctl::LampTimer timer([&] { ticksNs.push_back(clock.nsecsElapsed()); });
    QCOMPARE(timer.timerType(), Qt::PreciseTimer);
    constexpr int kIntervalMs = 250;
    clock.start();
    timer.setInterval(kIntervalMs);
    timer.setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(ticksNs.size() >= 9, 9 * kIntervalMs + kWait);
    timer.setEnabled(false);
    std::vector<qint64> gaps;
    for (std::size_t i = 1; i < ticksNs.size(); ++i) gaps.push_back(ticksNs[i] - ticksNs[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const double medianMs = gaps[gaps.size() / 2] / 1e6;
    QVERIFY2(std::abs(medianMs - kIntervalMs) <= kIntervalMs * 0.02, qPrintable(QString::number(medianMs)));
}

// Ticks invert the phase logically: a lamp lit with State 1 (not exactly True)
// still goes dark and comes back.
void LedTest::blinkingAlternatesAndAnyLitStateGoesDark() {
    for (std::int16_t on : {True, std::int16_t(1)}) {
        NewLamp lamp;
        auto& [site, led] = lamp;
        led.setColor(lampctl::LED_Green);
        led.setInterval(25);
        led.setBlink(True);
        site.forget();
        led.setState(on);
        QCOMPARE(site.shownCentres.front(), qRgb(0, 255, 0));
        QTRY_VERIFY_WITH_TIMEOUT(shownAt(site, 1, qRgb(0, 82, 0)), kWait);
        const std::size_t dark = *shownAt(site, 1, qRgb(0, 82, 0));
        QTRY_VERIFY_WITH_TIMEOUT(shownAt(site, dark + 1, qRgb(0, 255, 0)), kWait);
        QCOMPARE(led.state(), on);
    }
}

void LedTest::blinkFalseInTheDarkPhaseTurnsBrightAndStops() {
    NewLamp lamp;
    auto& [site, led] = lamp;
    led.setInterval(250);  // each phase outlasts several looks at it
    led.setState(True);
    led.setBlink(True);
    QTRY_VERIFY_WITH_TIMEOUT(!isBright(led), kWait);
    QCOMPARE(centrePixel(site), qRgb(82, 0, 0));
    site.forget();
    led.setBlink(False);
    QCOMPARE(site.changes, Names{"Blink"});
    QVERIFY(site.surfaceChanges > 0);
    QCOMPARE(centrePixel(site), qRgb(255, 0, 0));
    QCOMPARE(site.surface().pixel(kCentre, kCentre - 16), qRgb(255, 255, 255));
    QVERIFY(!led.blinkTimer().enabled());
    QVERIFY(!led.blinkTimer().ticking());
    QCOMPARE(led.blinkTimer().interval(), 0);
}

void LedTest::stateFalseStopsBlinkingAndStateTrueResumes() {
    NewLamp lamp;
    auto& [site, led] = lamp;
    led.setInterval(300);
    led.setState(True);
    led.setBlink(True);
    led.setState(False);
    QVERIFY(!led.blinkTimer().enabled());
    QCOMPARE(led.blinkTimer().interval(), 0);
    QCOMPARE(centrePixel(site), qRgb(82, 0, 0));
    led.setState(True);
    QVERIFY(led.blinkTimer().ticking());
    QCOMPARE(led.blinkTimer().interval(), 300);
    QCOMPARE(centrePixel(site), qRgb(255, 0, 0));
}

void LedTest::colourOutsideTheFourPaintsGreen() {
    NewLamp lamp;
    auto& [site, led] = lamp;
    site.forget();
    led.setColor(static_cast<LEDColorSelection>(7));
    QCOMPARE(site.changes, Names{"Color"});
    QCOMPARE(site.surfaceChanges, 1);
    QCOMPARE(centrePixel(site), qRgb(0, 82, 0));
    QCOMPARE(led.color(), static_cast<LEDColorSelection>(7));  // stored unchanged
    led.setState(True);
    QCOMPARE(centrePixel(site), qRgb(0, 255, 0));
}

// Saved on and blinking at 500 ms through the bag's text form; loading starts the
// timer in Blink and restarts it at 500 in Interval.
void LedTest::savedBlinkingLampComesBackBlinking() {
    NewLamp lamp;
    auto& [site, saved] = lamp;
    saved.setState(True);
    saved.setBlink(True);
    saved.setInterval(500);
    saved.setColor(lampctl::LED_Blue);
    ctlhost::PropertyBag bag;
    saved.writeProperties(bag);
    QCOMPARE(bag.size(), std::size_t{4});
    QCOMPARE(bag.entries()[0].first, std::string("State"));
    QCOMPARE(bag.entries()[3].first, std::string("Color"));

    lamptest::RecordingSite otherSite(45, 45);
    LED loaded(otherSite);
    loaded.readProperties(ctlhost::PropertyBag::fromText(bag.toText()));
    QCOMPARE(otherSite.changes, (Names{"State", "Blink", "Interval", "Color"}));
    QCOMPARE(loaded.state(), True);
    QCOMPARE(loaded.blink(), True);
    QCOMPARE(loaded.interval(), std::int16_t{500});
    QCOMPARE(loaded.color(), lampctl::LED_Blue);
    QVERIFY(loaded.blinkTimer().ticking());
    QCOMPARE(loaded.blinkTimer().interval(), 500);
    QCOMPARE(centrePixel(otherSite), qRgb(133, 25, 255));
    QTRY_VERIFY_WITH_TIMEOUT(shownAt(otherSite, 0, qRgb(0, 2, 139)), kWait);
}

void LedTest::defaultLampSavesNothingAndLoadsInOrder() {
    NewLamp lamp;
    auto& [site, led] = lamp;
    ctlhost::PropertyBag bag;
    led.writeProperties(bag);
    QVERIFY(bag.empty());

    ctlhost::PropertyBag stored;
    stored.set("color", std::int32_t{2});  // keys match without regard to case
    lamptest::RecordingSite otherSite(25, 17);
    LED loaded(otherSite);
    loaded.readProperties(stored);
    QCOMPARE(otherSite.changes, (Names{"State", "Blink", "Interval", "Color"}));
    QCOMPARE(loaded.color(), lampctl::LED_Yellow);
    QCOMPARE(otherSite.surface().pixel(11, 7), qRgb(132, 132, 0));
    QVERIFY(!loaded.blinkTimer().enabled());
}

void LedTest::propertiesByName() {
    NewLamp lamp;
    auto& [site, led] = lamp;
    led.setProperty("Interval", std::int32_t{60});
    led.setProperty("blink", std::int16_t{-1});
    led.setProperty("STATE", std::int32_t{-1});
    led.setProperty("Color", std::int16_t{3});
    QCOMPARE(led.property("State"), ctlhost::PropValue(std::int16_t{-1}));
    QCOMPARE(led.property("Blink"), ctlhost::PropValue(std::int16_t{-1}));
    QCOMPARE(led.property("interval"), ctlhost::PropValue(std::int16_t{60}));
    QCOMPARE(led.property("Color"), ctlhost::PropValue(std::int32_t{3}));
    QVERIFY(led.blinkTimer().ticking());
    QCOMPARE(centrePixel(site), qRgb(133, 25, 255));
    // A Boolean passes unchanged: 1 is not exactly True, so it stops the blinking.
    led.setProperty("Blink", std::int16_t{1});
    QCOMPARE(led.property("Blink"), ctlhost::PropValue(std::int16_t{1}));
    QVERIFY(!led.blinkTimer().enabled());
}

void LedTest::propertyByNameErrors_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");  // ignored when text is given
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("error");
    QTest::newRow("unknown name") << "LitPhase" << 0 << QString() << 438;
    QTest::newRow("interval past 16 bits") << "Interval" << 40000 << QString() << 6;
    QTest::newRow("state past 16 bits") << "State" << -32769 << QString() << 6;
    QTest::newRow("text that is no number") << "Color" << 0 << "blue" << 13;
}

void LedTest::propertyByNameErrors() {
    QFETCH(QString, name);
    QFETCH(int, value);
    QFETCH(QString, text);
    QFETCH(int, error);
    NewLamp lamp;
    auto& [site, led] = lamp;
    site.forget();
    const ctlhost::PropValue v =
        text.isNull() ? ctlhost::PropValue(std::int32_t(value)) : ctlhost::PropValue(text.toStdString());
    try {
        led.setProperty(name.toStdString(), v);
        QFAIL("no error");
    } catch (const ctlhost::HostError& e) {
        QCOMPARE(e.number(), error);
    }
    QVERIFY(site.changes.empty());  // nothing was stored
    QCOMPARE(led.fields().Interval, std::int16_t{0});
    if (error == 438) {
        try {
            (void)led.property(name.toStdString());
            QFAIL("no error on read");
        } catch (const ctlhost::HostError& e) {
            QCOMPARE(e.number(), 438);
            QVERIFY(e.description().find("LitPhase") != std::string::npos);
        }
    }
}

// The host's Paint draws over the surface as it is, and does not ask the host to
// show it again (the host is already showing it); only a resize relays the background.
void LedTest::repaintDrawsOverAndResizeLaysTheBackground() {
    NewLamp lamp;
    auto& [site, led] = lamp;
    site.surface().setPixel(0, 0, qRgb(9, 9, 9));
    site.surface().setPixel(kCentre, kCentre, qRgb(9, 9, 9));
    site.forget();
    led.paint();
    QCOMPARE(site.surfaceChanges, 0);
    QCOMPARE(centrePixel(site), qRgb(82, 0, 0));
    QCOMPARE(site.surface().pixel(0, 0), qRgb(9, 9, 9));

    site.setWidthUnits(28 * 15);
    site.setHeightUnits(28 * 15);
    led.resize();
    led.paint();
    QCOMPARE(site.surface().pixel(0, 0), site.colors.buttonFace);
    QCOMPARE(site.surface().pixel(13, 13), qRgb(82, 0, 0));
    QCOMPARE(site.surface().pixel(13, 13 - 9), site.colors.buttonFace);  // dark gleam ring 9
    QCOMPARE(site.surface().pixel(27, 27), site.colors.buttonFace);
}

QTEST_GUILESS_MAIN(LedTest)
#include "led_test.moc"
