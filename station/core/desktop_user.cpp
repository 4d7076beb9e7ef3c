/*
 * Finds a name for the records, preferring the logged-in operator, then the password entry of the
 * effective user, then the environment.
 */
#include "station/core/desktop_user.h"

#include <QByteArray>
#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace txw {

QString desktopUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it states no limit, hence the fallback size. The entry's strings live
    // in this buffer, so the name is copied out before returning.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    for (const char* name : {"USER", "LOGNAME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return value;
    }
    return {};
}

QString actingUser(const QString& operatorName) { return operatorName.isEmpty() ? desktopUserName() : operatorName; }

}  // namespace txw
