// Where the station keeps its per-user files: the base folders of the desktop's conventions.
#pragma once

#include <QString>

namespace txw {

// $XDG_CONFIG_HOME when it is set to an absolute path, otherwise ~/.config.
QString configHome();
// $XDG_STATE_HOME when it is set to an absolute path, otherwise ~/.local/state.
QString stateHome();

// The folder of the station's own files (logs, journal, history): $XDG_STATE_HOME/Vesk, or the
// folder set for this process (a service's --state).
QString stateFolder();
void setStateFolder(const QString& folder);

}  // namespace txw
