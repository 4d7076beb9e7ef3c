// The SegPanel control object: its setters, its persistence in the host's
// property bag and the host notifications it answers.
#include "controls/segpanel/segpanel.h"

#include <cmath>

#include "controls/segpanel/segpanel_rules.h"
#include "ctlhost/prop_value.h"

namespace segpanel {
namespace {

// A stored Boolean comes back as the number it was saved as.
std::int16_t readFlag(const ctlhost::PropertyBag& bag, std::string_view key, std::int16_t def) {
    for (const auto& [name, value] : bag.entries())
        if (ctlhost::sameName(name, key)) return ctlhost::toBoolAsGiven(value);
    return def;
}

}  // namespace

SegPanel::SegPanel(ctlhost::ControlSite& site) : Control(site), f_(newInstanceFields()) {}

void SegPanel::setDigitDisplay(std::string_view text) {
    assign(f_.DigitDisplay, std::string(text), "DigitDisplay", After::redraw);
}

void SegPanel::setDigitSize(std::int32_t size) { assign(f_.DigitSize, clampedSize(size), "DigitSize", After::resize); }

void SegPanel::setDigitPlaceHolders(std::int16_t places) {
    assign(f_.DigitPlaceHolders, clampedPlaceHolders(places), "DigitPlaceHolders", After::resize);
}

void SegPanel::setDigitOutLine(std::int16_t outline) {
    assign(f_.DigitOutLine, outline, "DigitOutLine", After::resize);
}

void SegPanel::setDigitJustify(std::int32_t justify) {
    assign(f_.DigitJustify, clampedJustify(justify), "DigitJustify", After::redraw);
}

// The colour never changes the size, but the readout sizes itself here all the same.
void SegPanel::setDigitColor(std::int32_t color) {
    assign(f_.DigitColor, clampedColor(color), "DigitColor", After::resize);
}

void SegPanel::setDigitError(std::int16_t error) { assign(f_.DigitError, error, "DigitError", After::redraw); }

void SegPanel::setDigitFormat(std::int32_t format) {
    assign(f_.DigitFormat, clampedFormat(format), "DigitFormat", After::resize);
}

void SegPanel::assigned(std::string_view name, After after) {
    site().propertyChanged(name);
    if (after == After::resize)
        sizeToFormat();
    else
        DrawDigits();
}

// A new readout keeps the host's size until its first Resize notification.
void SegPanel::initProperties() {
    f_ = newInstanceFields();
    DrawDigits();
}

// Stored values are taken as they are, without the setters' ranges: a layout
// edited by hand may hold any value, and drawing copes with all of them.
void SegPanel::readProperties(const ctlhost::PropertyBag& bag) {
    const SegPanelFields d = storedDefaults();
    SegPanelFields f;
    f.DigitDisplay = bag.readText("DigitDisplay", d.DigitDisplay);
    f.DigitPlaceHolders = bag.readInt16("DigitPlaceHolders", d.DigitPlaceHolders);
    f.DigitSize = static_cast<SizeConstants>(bag.readInt32("DigitSize", d.DigitSize));
    f.DigitColor = static_cast<ColorConstants>(bag.readInt32("DigitColor", d.DigitColor));
    f.DigitOutLine = readFlag(bag, "DigitOutLine", d.DigitOutLine);
    f.DigitJustify = static_cast<JustifyConstants>(bag.readInt32("DigitJustify", d.DigitJustify));
    f.DigitFormat = static_cast<FormatConstants>(bag.readInt32("DigitFormat", d.DigitFormat));
    f.DigitError = readFlag(bag, "DigitError", d.DigitError);
    f_ = std::move(f);
    sizeToFormat();
}

void SegPanel::writeProperties(ctlhost::PropertyBag& bag) const {
    const SegPanelFields d = storedDefaults();
    bag.writeText("DigitDisplay", f_.DigitDisplay, d.DigitDisplay);
    bag.writeInt16("DigitPlaceHolders", f_.DigitPlaceHolders, d.DigitPlaceHolders);
    bag.writeInt32("DigitSize", f_.DigitSize, d.DigitSize);
    bag.writeInt32("DigitColor", f_.DigitColor, d.DigitColor);
    bag.writeInt16("DigitOutLine", f_.DigitOutLine, d.DigitOutLine);
    bag.writeInt32("DigitJustify", f_.DigitJustify, d.DigitJustify);
    bag.writeInt32("DigitFormat", f_.DigitFormat, d.DigitFormat);
    bag.writeInt16("DigitError", f_.DigitError, d.DigitError);
}

// Whatever size the host asks for, the readout takes its own.
void SegPanel::resize() { sizeToFormat(); }

// The face lives on the host's persistent surface, so a paint has nothing to draw.
void SegPanel::paint() {}

void SegPanel::ambientChanged(std::string_view) {
    DrawDigits();
    site().repaintNow();
}

// Height first, then width; each may raise a nested Resize, which sizes the
// readout to the same size again.
void SegPanel::sizeToFormat() {
    const FaceSize px = faceSize(f_);
    site().setHeightUnits(static_cast<int>(std::lround(px.height * site().twipsPerPixelY())));
    site().setWidthUnits(static_cast<int>(std::lround(px.width * site().twipsPerPixelX())));
    DrawDigits();
}

}  // namespace segpanel
