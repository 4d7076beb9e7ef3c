#include "station/shell/control_library_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "station/shell/install_layout.h"

namespace txw {

QString controlLibraryDir(const QString& programDir) {
    const QString installed = QDir::cleanPath(programDir + '/' + kInstalledControlLibraryDir);
    if (QFileInfo(installed + "/libSegPanel.so").isFile()) return installed;
    return QDir::cleanPath(programDir + '/' + kBuildControlLibraryDir);
}

QString controlLibraryDir() { return controlLibraryDir(QCoreApplication::applicationDirPath()); }

}  // namespace txw
