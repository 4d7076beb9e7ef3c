// A small control for exercising the host: it logs every notification, paints a
// recognisable pattern and, when asked, insists on its own size the way the
// readout does (height first, then width).
#pragma once

#include <QSize>
#include <string>
#include <vector>

#include "ctlhost/control.h"
#include "ctlhost/host_error.h"
#include "ctlhost/surface.h"
#include "ctlhost/system_colors.h"

namespace probe {

inline QRgb patternAt(int x, int y) { return qRgb((x * 37) & 0xff, (y * 53) & 0xff, (x + y) & 1 ? 255 : 0); }

class ProbeControl : public ctlhost::Control {
public:
    explicit ProbeControl(ctlhost::ControlSite& site) : Control(site) {}

    std::vector<std::string> log;
    QSize ownSize;  // when valid, every Resize sets the control back to it (in pixels, 15 twips each)
    int value = 0;
    bool reportsPaint = false;  // paint ends by telling the host the surface changed, as the lamp does
    bool drawsInPaint = true;   // false: paint leaves the surface alone, as the readout does

    void initProperties() override { log.push_back("init"); }
    void readProperties(const ctlhost::PropertyBag& bag) override {
        value = bag.readInt32("Value", 0);
        log.push_back("read");
    }
    void writeProperties(ctlhost::PropertyBag& bag) const override { bag.writeInt32("Value", value, 0); }
    void resize() override {
        log.push_back("resize " + std::to_string(site().widthPx()) + "x" + std::to_string(site().heightPx()));
        if (!ownSize.isValid()) return;
        site().setHeightUnits(ownSize.height() * 15);
        site().setWidthUnits(ownSize.width() * 15);
    }
    void paint() override {
        log.push_back("paint");
        if (!drawsInPaint) return;
        ctlhost::Surface& s = site().surface();
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) s.setPixel(x, y, patternAt(x, y));
        if (reportsPaint) site().surfaceChanged();
    }
    void ambientChanged(std::string_view name) override { log.push_back("ambient " + std::string(name)); }
    void setProperty(std::string_view name, const ctlhost::PropValue& v) override {
        if (name != "Value")
            throw ctlhost::HostError(438, "Object doesn't support this property: " + std::string(name));
        value = std::get<std::int32_t>(v);
        site().propertyChanged("Value");
    }
    ctlhost::PropValue property(std::string_view name) const override {
        if (name != "Value")
            throw ctlhost::HostError(438, "Object doesn't support this property: " + std::string(name));
        return value;
    }
};

}  // namespace probe
