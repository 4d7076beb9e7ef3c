// A host for one readout in the unit tests: it records what the control tells
// it, keeps the size in host units (twips by default) and, like a real host,
// can raise Resize again from inside a size change.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ctlhost/control.h"
#include "ctlhost/surface.h"
#include "ctlhost/system_colors.h"

namespace segpanel::testing {

class RecordingSite : public ctlhost::ControlSite {
public:
    explicit RecordingSite(double twipsPerPixel = 15.0, int widthPx = 100, int heightPx = 50)
        : factor_(twipsPerPixel), surface_(widthPx, heightPx) {
        colors_.buttonFace = qRgb(236, 233, 216);
        colors_.buttonShadow = qRgb(172, 168, 153);
        colors_.highlight3D = qRgb(255, 255, 254);
        colors_.darkShadow3D = qRgb(113, 111, 100);
        colors_.light3D = qRgb(241, 239, 226);
    }

    // "changed X", "height U", "width U" (host units), "surfaceChanged", "repaintNow".
    std::vector<std::string> log;
    // When set, a size change raises Resize on this control from inside, as a visible window does.
    ctlhost::Control* nestedResize = nullptr;
    int nestingDepth = 0;
    int deepestNesting = 0;

    void propertyChanged(std::string_view name) override { log.push_back("changed " + std::string(name)); }
    int widthPx() const override { return surface_.width(); }
    int heightPx() const override { return surface_.height(); }
    double twipsPerPixelX() const override { return factor_; }
    double twipsPerPixelY() const override { return factor_; }
    void setWidthUnits(int units) override {
        log.push_back("width " + std::to_string(units));
        resizeTo(toPixels(units), surface_.height());
    }
    void setHeightUnits(int units) override {
        log.push_back("height " + std::to_string(units));
        resizeTo(surface_.width(), toPixels(units));
    }
    void repaintNow() override { log.push_back("repaintNow"); }
    void surfaceChanged() override { log.push_back("surfaceChanged"); }
    ctlhost::Surface& surface() override { return surface_; }
    const ctlhost::SystemColors& systemColors() const override { return colors_; }

    QSize sizePx() const { return QSize(surface_.width(), surface_.height()); }
    long count(const std::string& entry) const { return static_cast<long>(std::count(log.begin(), log.end(), entry)); }

private:
    int toPixels(int units) const { return static_cast<int>(std::lround(units / factor_)); }

    void resizeTo(int w, int h) {
        if (w == surface_.width() && h == surface_.height()) return;
        surface_.resize(w, h);
        if (!nestedResize) return;
        ++nestingDepth;
        deepestNesting = std::max(deepestNesting, nestingDepth);
        if (nestingDepth < 10) nestedResize->resize();
        --nestingDepth;
    }

    double factor_;
    ctlhost::Surface surface_;
    ctlhost::SystemColors colors_;
};

}  // namespace segpanel::testing
