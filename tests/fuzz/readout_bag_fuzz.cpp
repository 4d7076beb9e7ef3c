// A SegPanel readout loaded from any stored property bag, then driven through its properties
// by name with any values, the way the host and the station reach it. Loading may refuse a
// value with HostError (overflow, type mismatch) and nothing else; a loaded readout always
// takes its own size and draws inside it; what it saves reads back to the same readout; and
// every setter leaves its property in range.
#include "controls/segpanel/segpanel.h"
#include "controls/segpanel/segpanel_rules.h"
#include "ctlhost/host_error.h"
#include "ctlhost/property_bag.h"
#include "ctlhost/surface.h"
#include "ctlhost/system_colors.h"
#include "tests/fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using ctlhost::PropValue;
using segpanel::SegPanel;
using segpanel::SegPanelFields;

// A host that works in twips, as the station's does, and resizes on request: a size change
// raises Resize once more, as a real window's does.
class TwipsSite : public ctlhost::ControlSite {
public:
    static constexpr double kTwipsPerPixel = 15.0;

    void attach(SegPanel& control) { control_ = &control; }
    void propertyChanged(std::string_view) override {}
    int widthPx() const override { return width_; }
    int heightPx() const override { return height_; }
    double twipsPerPixelX() const override { return kTwipsPerPixel; }
    double twipsPerPixelY() const override { return kTwipsPerPixel; }
    void setWidthUnits(int units) override { resizeTo(pixels(units), height_); }
    void setHeightUnits(int units) override { resizeTo(width_, pixels(units)); }
    void repaintNow() override {}
    void surfaceChanged() override {}
    ctlhost::Surface& surface() override { return surface_; }
    const ctlhost::SystemColors& systemColors() const override { return colors_; }

private:
    static int pixels(int units) { return static_cast<int>(std::lround(units / kTwipsPerPixel)); }
    // The size is kept apart from the surface: an image with no width has no height either.
    void resizeTo(int width, int height) {
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        surface_.resize(width, height);
        if (inResize_ || !control_) return;
        inResize_ = true;
        control_->resize();
        inResize_ = false;
    }

    int width_ = 0, height_ = 0;
    ctlhost::Surface surface_;
    ctlhost::SystemColors colors_;
    SegPanel* control_ = nullptr;
    bool inResize_ = false;
};

bool sameFields(const SegPanelFields& a, const SegPanelFields& b) {
    return a.DigitSize == b.DigitSize && a.DigitColor == b.DigitColor && a.DigitPlaceHolders == b.DigitPlaceHolders &&
           a.DigitDisplay == b.DigitDisplay && a.DigitOutLine == b.DigitOutLine && a.DigitJustify == b.DigitJustify &&
           a.DigitFormat == b.DigitFormat && a.DigitError == b.DigitError;
}

void checkOwnSize(const TwipsSite& site, const SegPanel& readout) {
    const segpanel::FaceSize size = segpanel::faceSize(readout.fields());
    FUZZ_CHECK(site.widthPx() == size.width && site.heightPx() == size.height);
}

// Wide faces cost time, not coverage: 400 cells already run far past any window.
bool affordable(const ctlhost::PropertyBag& bag) {
    try {
        return bag.readInt16("DigitPlaceHolders", 4) <= 400;
    } catch (const ctlhost::HostError&) {
        return true;  // refused by the load anyway
    }
}

void checkSaveAndReload(const SegPanel& readout) {
    ctlhost::PropertyBag saved;
    readout.writeProperties(saved);
    TwipsSite site;
    SegPanel reloaded(site);
    site.attach(reloaded);
    reloaded.readProperties(saved);
    FUZZ_CHECK(sameFields(reloaded.fields(), readout.fields()));
}

// Each property by name, and the range its setter keeps it in.
struct Setter {
    std::string_view name;
    bool (*inRange)(const SegPanelFields&);
};

constexpr std::array<Setter, 8> kSetters{{
    {"DigitDisplay", [](const SegPanelFields&) { return true; }},
    {"DigitSize",
     [](const SegPanelFields& f) { return f.DigitSize == segpanel::dgSmall || f.DigitSize == segpanel::dgLarge; }},
    {"DigitPlaceHolders", [](const SegPanelFields& f) { return f.DigitPlaceHolders >= 1; }},
    {"DigitOutLine", [](const SegPanelFields&) { return true; }},
    {"DigitJustify",
     [](const SegPanelFields& f) { return f.DigitJustify == segpanel::dgLeft || f.DigitJustify == segpanel::dgRight; }},
    {"DigitColor",
     [](const SegPanelFields& f) { return f.DigitColor >= segpanel::dgBlue && f.DigitColor <= segpanel::dgRed; }},
    {"DigitError", [](const SegPanelFields&) { return true; }},
    {"DigitFormat",
     [](const SegPanelFields& f) {
         return f.DigitFormat >= segpanel::dgGeneral && f.DigitFormat <= segpanel::dgProgess;
     }},
}};

// One property by name, with a value of any of the host's types.
void assignByName(SegPanel& readout, FuzzedDataProvider& in) {
    const Setter& setter = kSetters[in.ConsumeIntegralInRange<std::size_t>(0, kSetters.size() - 1)];
    // Cell counts stay affordable (see above); every other property takes any value.
    const bool cells = setter.name == "DigitPlaceHolders";
    PropValue value;
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        value = in.ConsumeRandomLengthString(cells ? 3 : 20);
        break;
    case 1:
        value = cells ? in.ConsumeIntegralInRange<std::int16_t>(-3, 400) : in.ConsumeIntegral<std::int16_t>();
        break;
    default:
        value = cells ? in.ConsumeIntegralInRange<std::int32_t>(-3, 400) : in.ConsumeIntegral<std::int32_t>();
        break;
    }
    try {
        readout.setProperty(setter.name, value);
    } catch (const ctlhost::HostError& e) {
        FUZZ_CHECK(e.number() == 6 || e.number() == 13);
        return;
    }
    FUZZ_CHECK(setter.inRange(readout.fields()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::optional<ctlhost::PropertyBag> bag;
    try {
        bag = ctlhost::PropertyBag::fromText(in.ConsumeRandomLengthString(400));
    } catch (const ctlhost::HostError&) {
        return 0;  // the bag parser has a target of its own
    }
    if (!affordable(*bag)) return 0;
    TwipsSite site;
    SegPanel readout(site);
    site.attach(readout);
    try {
        readout.readProperties(*bag);
    } catch (const ctlhost::HostError& e) {
        FUZZ_CHECK(e.number() == 6 || e.number() == 13);
        return 0;
    }
    checkOwnSize(site, readout);
    checkSaveAndReload(readout);
    while (in.remaining_bytes() > 0) {
        assignByName(readout, in);
        checkOwnSize(site, readout);
    }
    return 0;
}
