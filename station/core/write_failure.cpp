/*
 * Explains a failed write by looking at the folder afterwards. A folder that is missing, is not a
 * folder or refuses writing is named as the reason; when it passes these tests the given error
 * stands alone.
 */
#include "station/core/write_failure.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace txw {
namespace {

QString errorWords(int error) {
    const char* name = ::strerrorname_np(error);
    // Error 13 reads "error 13 EACCES (Permission denied)"; a number without a name shows "?".
    return QStringLiteral("error %1 %2 (%3)")
        .arg(error)
        .arg(QLatin1String(name ? name : "?"), QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

QString describeWriteFailure(const QString& filePath, int error) {
    if (filePath.isEmpty()) return errorWords(error);
    const QString folder = QFileInfo(filePath).absolutePath();
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        // The nearest folder that is there is the one that refuses the new one.
        QString parent = folder;
        // With /srv there but /srv/a missing, a file in /srv/a/b makes the walk try /srv/a/b,
        // /srv/a and /srv. The root is its own parent, which ends the loop.
        while (::stat(QFile::encodeName(parent).constData(), &st) != 0) {
            const QString up = QFileInfo(parent).absolutePath();
            if (up == parent) break;
            parent = up;
        }
        if (!S_ISDIR(st.st_mode))
            return QStringLiteral("the folder %1 cannot be created: %2 is not a folder: %3")
                .arg(folder, parent, errorWords(ENOTDIR));
        // If the parent can be written, the caller's error, such as a full disk, stays the reason.
        const int why = ::access(QFile::encodeName(parent).constData(), W_OK) != 0 ? errno : error;
        return QStringLiteral("the folder %1 cannot be created in %2: %3").arg(folder, parent, errorWords(why));
    }
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 is not a folder: %2").arg(folder, errorWords(ENOTDIR));
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return QStringLiteral("the folder %1 cannot be written: %2").arg(folder, errorWords(errno));
    return errorWords(error);
}

}  // namespace txw
