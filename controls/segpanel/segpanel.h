// The SegPanel readout control: a row of seven-segment cells driven by eight
// properties. Every assignment brings its value into range, tells the host the
// property's name and redraws (resizing first where the size may change), even
// when the value is the one already held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "controls/segpanel/segpanel_fields.h"
#include "ctlhost/control.h"

namespace segpanel {

class SegPanel final : public ctlhost::Control {
public:
    explicit SegPanel(ctlhost::ControlSite& site);

    const SegPanelFields& fields() const { return f_; }

    void setDigitDisplay(std::string_view text);
    void setDigitSize(std::int32_t size);
    void setDigitPlaceHolders(std::int16_t places);
    void setDigitOutLine(std::int16_t outline);
    void setDigitJustify(std::int32_t justify);
    void setDigitColor(std::int32_t color);
    void setDigitError(std::int16_t error);
    void setDigitFormat(std::int32_t format);

    // Host notifications.
    void initProperties() override;
    void readProperties(const ctlhost::PropertyBag& bag) override;
    void writeProperties(ctlhost::PropertyBag& bag) const override;
    void resize() override;
    void paint() override;
    void ambientChanged(std::string_view name) override;

    void setProperty(std::string_view name, const ctlhost::PropValue& value) override;
    ctlhost::PropValue property(std::string_view name) const override;

    // Clears the face, draws the frame and copies one glyph per cell from the sheet.
    void DrawDigits();

private:
    enum class After { redraw, resize };
    // Stores the value (already in range), notifies the host and resizes or redraws.
    template <typename T>
    void assign(T& field, T value, std::string_view name, After after) {
        field = std::move(value);
        assigned(name, after);
    }
    void assigned(std::string_view name, After after);
    void sizeToFormat();

    SegPanelFields f_;
};

}  // namespace segpanel
