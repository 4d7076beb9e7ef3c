// The folder the program loads its control libraries from.
#pragma once

#include <QString>

namespace txw {

// The installed library folder relative to programDir when it holds the readout library,
// otherwise the build tree's ../lib. Both are relative to the program, so a tree moved to
// another prefix still works.
QString controlLibraryDir(const QString& programDir);
// The same for the running program.
QString controlLibraryDir();

}  // namespace txw
