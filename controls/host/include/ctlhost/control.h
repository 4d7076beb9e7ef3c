// The embedding contract: what a host offers a control (ControlSite) and the
// notifications a control answers (Control). Controls never call the program.
#pragma once

#include <string_view>

#include "ctlhost/property_bag.h"

namespace ctlhost {

class Surface;
struct SystemColors;

class ControlSite {
public:
    virtual ~ControlSite() = default;
    virtual void propertyChanged(std::string_view name) = 0;
    virtual int widthPx() const = 0;
    virtual int heightPx() const = 0;
    virtual double twipsPerPixelX() const = 0;  // host units per pixel, horizontal
    virtual double twipsPerPixelY() const = 0;  // and vertical
    virtual void setWidthUnits(int units) = 0;  // may raise Resize again
    virtual void setHeightUnits(int units) = 0;
    virtual void repaintNow() = 0;      // show the surface at once
    virtual void surfaceChanged() = 0;  // show it at the next paint cycle
    virtual Surface& surface() = 0;
    virtual const SystemColors& systemColors() const = 0;
};

class Control {
public:
    explicit Control(ControlSite& site) : site_(site) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual void initProperties() = 0;
    virtual void readProperties(const PropertyBag& bag) = 0;
    virtual void writeProperties(PropertyBag& bag) const = 0;
    virtual void resize() = 0;
    virtual void paint() = 0;
    virtual void ambientChanged(std::string_view name) = 0;

    // Property access by name, for a host that knows the control only by its class name.
    // Unknown names throw HostError(438, ...).
    virtual void setProperty(std::string_view name, const PropValue& value) = 0;
    virtual PropValue property(std::string_view name) const = 0;

protected:
    ControlSite& site() const { return site_; }

private:
    ControlSite& site_;
};

}  // namespace ctlhost
