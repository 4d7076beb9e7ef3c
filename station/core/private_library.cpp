/*
 * Finds a shared library in one of two folders, opens it with dlopen and resolves symbols in it. A
 * request passes from PrivateModule through privateLibrarySymbol, which builds the path, to
 * librarySymbolAt, which opens the file. Handles are shared process-wide by path, while each
 * PrivateModule keeps its own resolved value. Only successes are kept, so a failed load is tried
 * again at the next call.
 */
#include "station/core/private_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace txw {

QString privateLibraryDir(const QString& programDir, const QString& fileName) {
    const QString installed = QDir::cleanPath(programDir + QLatin1Char('/') + QStringLiteral(TXWATCH_PRIVLIB_FROM_BIN));
    if (QFileInfo(installed + QLatin1Char('/') + fileName).isFile()) return installed;
    // For a programDir of /a/bin this gives /a/lib. The file is not checked here, so its absence
    // is reported by librarySymbolAt.
    return QDir::cleanPath(programDir + QStringLiteral("/../lib"));
}

void* librarySymbolAt(const QString& path, const char* symbol, QString* error) {
    static std::mutex mutex;
    static QHash<QString, void*> loaded;  // kept open for the life of the process
    const std::lock_guard lock(mutex);
    // A new path gets a null entry, and a failed load leaves it null, which is what makes the next
    // call retry.
    void*& handle = loaded[path];
    if (!handle) {
        // The one file named: the dynamic loader is never left to look elsewhere for it.
        const QByteArray file = QFile::encodeName(path);
        struct stat st {};
        if (::stat(file.constData(), &st) != 0) {
            // Copied first, because building the message may overwrite errno.
            const int number = errno;
            if (error)
                *error = QStringLiteral("cannot load %1: error %2: %3")
                             .arg(path, QString::number(number), QString::fromLocal8Bit(std::strerror(number)));
            return nullptr;
        }
        ::dlerror();
        // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at its first
        // call.
        handle = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            if (error)
                *error =
                    QStringLiteral("cannot load %1: %2").arg(path, QString::fromLocal8Bit(why ? why : "unknown error"));
            return nullptr;
        }
    }
    ::dlerror();
    // A missing symbol leaves the library open, so other symbols in it can still be resolved.
    void* found = ::dlsym(handle, symbol);
    if (!found && error) {
        const char* why = ::dlerror();
        *error = QStringLiteral("%1 has no %2: %3")
                     .arg(path, QString::fromLatin1(symbol), QString::fromLocal8Bit(why ? why : "no such symbol"));
    }
    return found;
}

void* privateLibrarySymbol(const QString& baseName, const char* symbol, QString* error) {
    const QString file = QStringLiteral("lib%1.so").arg(baseName);
    // Without an application object (a tool, a test's own main) the folder is the
    // executable's, read from the link the kernel keeps.
    const QString programDir =
        QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    return librarySymbolAt(privateLibraryDir(programDir, file) + QLatin1Char('/') + file, symbol, error);
}

void* PrivateModule::entry(QString* error) {
    return const_cast<void*>(loaded(
        [this](QString* why) -> const void* {
            return privateLibrarySymbol(QString::fromLatin1(baseName_), entry_, why);
        },
        error));
}

// The lock is held while `load` runs, so `load` must not call back into the same module.
const void* PrivateModule::loaded(const std::function<const void*(QString* error)>& load, QString* error) {
    const std::lock_guard lock(mutex_);
    if (!value_) {
        error_.clear();
        value_ = load(&error_);
    }
    if (!value_ && error) *error = error_;
    return value_;
}

}  // namespace txw
