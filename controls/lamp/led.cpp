// The LED control: its four properties with their timer rules, persistence in the
// host's property bag, and painting on the host's surface.
#include "controls/lamp/led.h"

#include "controls/lamp/lamp_geometry.h"
#include "controls/lamp/lamp_paint.h"
#include "controls/lamp/led_properties.h"
#include "ctlhost/prop_value.h"

namespace lampctl {
namespace {

constexpr std::int16_t True = -1;
constexpr std::int16_t False = 0;

}  // namespace

LED::LED(ctlhost::ControlSite& site) : Control(site), BlinkTimer([this] { BlinkTimer_Timer(); }) {}

// The setters test State and Blink for exactly True, as the lamp always has: a
// State of 1 lights the lamp but does not start the blinking.
void LED::setState(std::int16_t v) {
    fields_.State = v;
    fields_.LitPhase = v;
    if (v == False) {
        BlinkTimer.setInterval(0);
        BlinkTimer.setEnabled(false);
    } else if (fields_.Blink == True) {
        BlinkTimer.setInterval(fields_.Interval);
        BlinkTimer.setEnabled(true);
    }
    site().propertyChanged("State");
    showLamp();
}

// While the lamp is off a new Blink only waits for the next State.
void LED::setBlink(std::int16_t v) {
    fields_.Blink = v;
    site().propertyChanged("Blink");
    if (fields_.State != True) return;
    fields_.LitPhase = True;
    if (fields_.Blink == True) {
        BlinkTimer.setInterval(fields_.Interval);
        BlinkTimer.setEnabled(true);
    } else {
        BlinkTimer.setInterval(0);
        BlinkTimer.setEnabled(false);
    }
    showLamp();
}

// A running timer restarts, so the next tick comes one new interval from now.
void LED::setInterval(std::int16_t v) {
    fields_.Interval = v;
    site().propertyChanged("Interval");
    if (BlinkTimer.enabled()) {
        BlinkTimer.setEnabled(false);
        BlinkTimer.setInterval(v);
        BlinkTimer.setEnabled(true);
    }
}

void LED::setColor(LEDColorSelection v) {
    fields_.Color = v;
    site().propertyChanged("Color");
    showLamp();
}

// A tick swaps bright and dark. The swap is logical, not bitwise, so a lamp lit
// with any non-zero State really goes dark on the next tick.
void LED::BlinkTimer_Timer() {
    fields_.LitPhase = fields_.LitPhase != False ? False : True;
    showLamp();
}

void LED::initProperties() {
    fields_.defaultState = 0;
    setState(fields_.defaultState);
    fields_.defaultBlink = 0;
    setBlink(fields_.defaultBlink);
    fields_.defaultInterval = 0;
    setInterval(fields_.defaultInterval);
    fields_.defaultColor = LED_Red;
    setColor(fields_.defaultColor);
}

// State before Blink before Interval: a lamp saved on and blinking starts its timer
// in Blink (with the old interval) and Interval then restarts it at the loaded one.
void LED::readProperties(const ctlhost::PropertyBag& bag) {
    setState(bag.readBool("State", fields_.defaultState));
    setBlink(bag.readBool("Blink", fields_.defaultBlink));
    setInterval(bag.readInt16("Interval", fields_.defaultInterval));
    setColor(static_cast<LEDColorSelection>(bag.readInt32("Color", fields_.defaultColor)));
}

void LED::writeProperties(ctlhost::PropertyBag& bag) const {
    bag.writeBool("State", fields_.State, fields_.defaultState);
    bag.writeBool("Blink", fields_.Blink, fields_.defaultBlink);
    bag.writeInt16("Interval", fields_.Interval, fields_.defaultInterval);
    bag.writeInt32("Color", fields_.Color, fields_.defaultColor);
}

// The lamp never sizes itself: the next paint draws the largest lamp that fits.
void LED::resize() { backgroundLaidFor_ = QSize(); }

// The background outside the bezel is the panel's button face. It is laid only
// when the surface is new or resized; paint itself never clears, each paint draws
// the whole lamp over the previous one.
void LED::layBackground() {
    ctlhost::Surface& surface = site().surface();
    surface.fill(site().systemColors().buttonFace);
    backgroundLaidFor_ = QSize(surface.width(), surface.height());
}

void LED::drawLamp() {
    const ctlhost::Surface& surface = site().surface();
    if (backgroundLaidFor_ != QSize(surface.width(), surface.height())) layBackground();
    paintLamp(site().surface(), lampGeometry(site().widthPx(), site().heightPx()), fields_.Color,
              fields_.LitPhase != False, site().systemColors());
}

// After a change or a tick the host is told to show the new look.
void LED::showLamp() {
    drawLamp();
    site().surfaceChanged();
}

// The host's Paint shows the surface straight after this returns; asking it to
// show the surface again from here would only schedule the next Paint, for ever.
void LED::paint() { drawLamp(); }

// New desktop colours change the bezel, the dark gleam and the background.
void LED::ambientChanged(std::string_view) {
    backgroundLaidFor_ = QSize();
    showLamp();
}

void LED::setProperty(std::string_view name, const ctlhost::PropValue& value) {
    switch (ledPropertyNamed(name)) {
    case LedProperty::State:
        setState(ctlhost::toInt16(value));
        break;
    case LedProperty::Blink:
        setBlink(ctlhost::toInt16(value));
        break;
    case LedProperty::Interval:
        setInterval(ctlhost::toInt16(value));
        break;
    case LedProperty::Color:
        setColor(static_cast<LEDColorSelection>(ctlhost::toInt32(value)));
        break;
    }
}

ctlhost::PropValue LED::property(std::string_view name) const {
    switch (ledPropertyNamed(name)) {
    case LedProperty::State:
        return fields_.State;
    case LedProperty::Blink:
        return fields_.Blink;
    case LedProperty::Interval:
        return fields_.Interval;
    case LedProperty::Color:
        return std::int32_t{fields_.Color};
    }
    __builtin_unreachable();  // ledPropertyNamed throws for any other name
}

}  // namespace lampctl
