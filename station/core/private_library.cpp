#include "station/core/private_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <memory>
#include <mutex>

namespace txw {

QString privateLibraryDir(const QString& programDir, const QString& fileName) {
    const QString installed = QDir::cleanPath(programDir + QLatin1Char('/') + QStringLiteral(TXWATCH_PRIVLIB_FROM_BIN));
    if (QFileInfo(installed + QLatin1Char('/') + fileName).isFile()) return installed;
    return QDir::cleanPath(programDir + QStringLiteral("/../lib"));
}

void* privateLibrarySymbol(const QString& baseName, const char* symbol, QString* error) {
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<QLibrary>> loaded;
    const std::lock_guard lock(mutex);
    std::shared_ptr<QLibrary>& library = loaded[baseName];
    if (!library) {
        const QString file = QStringLiteral("lib%1.so").arg(baseName);
        // Without an application object (a tool, a test's own main) the folder is the
        // executable's, read from the link the kernel keeps.
        const QString programDir = QCoreApplication::instance()
                                       ? QCoreApplication::applicationDirPath()
                                       : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(
                                             QLatin1Char('/'), 0, -2);
        library = std::make_shared<QLibrary>(privateLibraryDir(programDir, file) + QLatin1Char('/') + file);
    }
    if (!library->isLoaded() && !library->load()) {
        if (error) *error = QStringLiteral("cannot load %1: %2").arg(library->fileName(), library->errorString());
        return nullptr;
    }
    void* found = reinterpret_cast<void*>(library->resolve(symbol));
    if (!found && error)
        *error = QStringLiteral("%1 has no %2: %3")
                     .arg(library->fileName(), QString::fromLatin1(symbol), library->errorString());
    return found;
}

}  // namespace txw
