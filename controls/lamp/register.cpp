// The library's entry point: the host calls it after loading liblampctl.so.
#include <memory>

#include "controls/lamp/led.h"
#include "ctlhost/registry.h"

CTLHOST_EXPORT void ctlhost_register(ctlhost::Registry& registry) {
    registry.registerClass("LED", [](ctlhost::ControlSite& site) { return std::make_unique<lampctl::LED>(site); });
}
