// The subsystems' failures and recoveries, joined to the journal and the tray.
#pragma once

namespace txw {

class Form1;
class Journal;
class SubsystemHealth;

// Each notice of `health` becomes an event of `journal` (`<subsystem>.error` at warning,
// `<subsystem>.resumed` at info, subject the subsystem) and a notice of the window's tray icon.
void connectHealth(SubsystemHealth& health, Form1& window, Journal* journal);

}  // namespace txw
