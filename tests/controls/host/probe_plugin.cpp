// A control library for the registry tests: registers "Probe" and lets the test
// see how often it was asked to and which registry it was handed.
#include <memory>

#include "ctlhost/registry.h"
#include "probe_control.h"

namespace {
int registerCalls = 0;
const ctlhost::Registry* seenRegistry = nullptr;
}  // namespace

CTLHOST_EXPORT void ctlhost_register(ctlhost::Registry& registry) {
    ++registerCalls;
    seenRegistry = &ctlhost::Registry::instance();
    registry.registerClass("Probe",
                           [](ctlhost::ControlSite& site) { return std::make_unique<probe::ProbeControl>(site); });
}

CTLHOST_EXPORT int probe_register_calls() { return registerCalls; }

CTLHOST_EXPORT const ctlhost::Registry* probe_seen_registry() { return seenRegistry; }
