// Where the station keeps its per-user files.
#include "station/core/xdg_paths.h"

#include <QDir>

namespace txw {
namespace {

// A relative or empty variable is ignored, as the desktop's base-folder rules require.
QString baseFolder(const char* variable, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

}  // namespace

QString configHome() { return baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString stateHome() { return baseFolder("XDG_STATE_HOME", QStringLiteral(".local/state")); }

namespace {
QString& stateFolderOverride() {
    static QString folder;
    return folder;
}
}  // namespace

QString stateFolder() {
    const QString& folder = stateFolderOverride();
    return folder.isEmpty() ? stateHome() + QStringLiteral("/Vesk") : folder;
}

void setStateFolder(const QString& folder) { stateFolderOverride() = QDir::cleanPath(folder); }

}  // namespace txw
