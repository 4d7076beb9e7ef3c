// The station without a window: the station, the journal, the history, the alerts and the
// exporters under a QCoreApplication (no display, no tray), logging to the standard error
// stream for the service manager's journal. SIGTERM and SIGINT stop it cleanly; SIGHUP reads
// the settings again.
#pragma once

namespace txw {

class SettingsStore;
struct StationOptions;

// The service's log, a QCoreApplication (no platform plugin, no display connection) and the
// station of the options' profile, until a termination signal; returns the exit status.
int runHeadless(int& argc, char** argv, const StationOptions& options);

// Runs until a termination signal; returns the exit status. A QCoreApplication must exist.
int runHeadless(SettingsStore& store);

}  // namespace txw
