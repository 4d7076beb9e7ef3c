/*
 * Picks the control library folder by passing libSegPanel.so to privateLibraryDir; without an
 * argument, the running program's folder is used.
 */
#include "station/shell/control_library_dir.h"

#include <QCoreApplication>

#include "station/core/private_library.h"

namespace txw {

QString controlLibraryDir(const QString& programDir) {
    return privateLibraryDir(programDir, QStringLiteral("libSegPanel.so"));
}

QString controlLibraryDir() { return controlLibraryDir(QCoreApplication::applicationDirPath()); }

}  // namespace txw
