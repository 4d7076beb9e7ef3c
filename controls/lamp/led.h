// The LED indicator lamp control: a round lamp in one of four colours that is
// dark, lit or blinking. The station switches it through State; its colour comes
// from the stored layout.
#pragma once

#include <QSize>
#include <cstdint>

#include "controls/lamp/lamp_colors.h"
#include "controls/lamp/lamp_timer.h"
#include "ctlhost/control.h"

namespace lampctl {

// The control's state, in the order the lamp has always kept it. Booleans are
// host Booleans: True is -1, False is 0.
struct LedFields {
    std::int16_t defaultState = 0;  // the bag defaults; zeroed when a new lamp is set up
    std::int16_t defaultBlink = 0;
    std::int16_t defaultInterval = 0;
    LEDColorSelection defaultColor = LED_Red;
    std::int16_t State = 0;     // switched on
    std::int16_t Blink = 0;     // blinks while on
    std::int16_t Interval = 0;  // blink half-period, ms
    LEDColorSelection Color = LED_Red;
    std::int16_t LitPhase = 0;  // drawn bright at this moment (any non-zero value)
};

class LED : public ctlhost::Control {
public:
    explicit LED(ctlhost::ControlSite& site);

    std::int16_t state() const { return fields_.State; }
    void setState(std::int16_t v);
    std::int16_t blink() const { return fields_.Blink; }
    void setBlink(std::int16_t v);
    std::int16_t interval() const { return fields_.Interval; }
    void setInterval(std::int16_t v);
    LEDColorSelection color() const { return fields_.Color; }
    void setColor(LEDColorSelection v);  // any value is kept; those outside the four paint green

    const LedFields& fields() const { return fields_; }
    const LampTimer& blinkTimer() const { return BlinkTimer; }

    void initProperties() override;
    void readProperties(const ctlhost::PropertyBag& bag) override;
    void writeProperties(ctlhost::PropertyBag& bag) const override;
    void resize() override;
    void paint() override;
    void ambientChanged(std::string_view name) override;
    void setProperty(std::string_view name, const ctlhost::PropValue& value) override;
    ctlhost::PropValue property(std::string_view name) const override;

private:
    void BlinkTimer_Timer();
    void layBackground();
    void drawLamp();
    void showLamp();

    LedFields fields_;
    LampTimer BlinkTimer;
    QSize backgroundLaidFor_;  // the surface size the background was last laid at
};

}  // namespace lampctl
