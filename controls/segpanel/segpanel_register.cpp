// The library's entry point: registers the SegPanel class with the host.
#include <memory>

#include "controls/segpanel/segpanel.h"
#include "ctlhost/registry.h"

CTLHOST_EXPORT void ctlhost_register(ctlhost::Registry& registry) {
    registry.registerClass("SegPanel",
                           [](ctlhost::ControlSite& site) { return std::make_unique<segpanel::SegPanel>(site); });
}
