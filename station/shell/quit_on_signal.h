// SIGTERM, SIGINT and SIGHUP (a desktop logging out, a service manager stopping the station, a
// Ctrl-C) end the station through its event loop, as "&Exit" does, so that the journal records
// a clean stop and the history writes what it holds. A second signal while stopping ends it at once.
#pragma once

#include <functional>

namespace txw {

// Call once, after the application object exists. Returns false when the signals cannot be
// caught (they then end the program as before). With `onHangup`, SIGHUP does not end the station
// but runs it on the main thread (a service's reload).
bool quitOnTerminationSignals(std::function<void()> onHangup = {});

}  // namespace txw
