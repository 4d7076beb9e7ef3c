// The station with its window: the display looked for, the QApplication, one station per
// profile, the window in the notification area with the subsystems' items in its tray menu.
#pragma once

#include <QStringList>

namespace txw {

struct StationOptions;

// Runs until the window closes or "&Exit"; returns the exit status. `arguments` are the
// program's own, Qt's window-system options among them.
int runWindowed(int& argc, char** argv, const StationOptions& options, const QStringList& arguments);

}  // namespace txw
