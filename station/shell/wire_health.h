// The subsystems' failures and recoveries, joined to the journal and the tray.
#pragma once

namespace txw {

class Journal;
class StationUi;
class SubsystemHealth;

// Each notice of `health` becomes an event of `journal` (`<subsystem>.error` at warning,
// `<subsystem>.resumed` at info, subject the subsystem) and a notice of the face (the tray's
// bubble, or the log of the station without a window).
void connectHealth(SubsystemHealth& health, StationUi& ui, Journal* journal);

}  // namespace txw
