// A control site for the lamp's unit tests: a real surface of a chosen size,
// distinct desktop colours, and a record of what the lamp told its host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ctlhost/control.h"
#include "ctlhost/surface.h"
#include "ctlhost/system_colors.h"

namespace lamptest {

// Colours no lamp colour shares, so every pixel tells which part drew it.
inline ctlhost::SystemColors testColors() {
    ctlhost::SystemColors c;
    c.buttonFace = qRgb(200, 190, 180);
    c.buttonShadow = qRgb(90, 80, 70);
    c.highlight3D = qRgb(250, 245, 240);
    return c;
}

class RecordingSite : public ctlhost::ControlSite {
public:
    RecordingSite(int w, int h) : surface_(w, h) {}

    std::vector<std::string> changes;  // property names, in the order they were reported
    int surfaceChanges = 0;
    // The lamp's centre pixel each time the host was asked to show the surface, so a
    // test sees every phase of a blink however late it looks.
    std::vector<QRgb> shownCentres;
    ctlhost::SystemColors colors = testColors();

    void propertyChanged(std::string_view name) override { changes.emplace_back(name); }
    int widthPx() const override { return surface_.width(); }
    int heightPx() const override { return surface_.height(); }
    double twipsPerPixelX() const override { return 15.0; }
    double twipsPerPixelY() const override { return 15.0; }
    void setWidthUnits(int units) override { surface_.resize(units / 15, surface_.height()); }
    void setHeightUnits(int units) override { surface_.resize(surface_.width(), units / 15); }
    void repaintNow() override {}
    void surfaceChanged() override {
        ++surfaceChanges;
        shownCentres.push_back(surface_.pixel(surface_.width() / 2 - 1, surface_.height() / 2 - 1));
    }
    ctlhost::Surface& surface() override { return surface_; }
    const ctlhost::SystemColors& systemColors() const override { return colors; }

    void forget() {
        changes.clear();
        surfaceChanges = 0;
        shownCentres.clear();
    }

private:
    ctlhost::Surface surface_;
};

}  // namespace lamptest
