// The login credentials in the settings store, hashed with libsodium's crypto_pwhash_str.
#include "station/core/login_credentials.h"

#include "station/core/settings_store.h"
#include "station/core/station_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace txw {
namespace {

const QString kGroup = QStringLiteral("Login");
const QString kUserKey = QStringLiteral("User");
const QString kHashKey = QStringLiteral("PasswordHash");

constexpr int kErrInvalidArgument = 5;
constexpr int kErrOutOfMemory = 7;

// The static runs sodium_init once, and a failure is remembered, so later calls throw as well. A
// result of 1 means the library was already initialised, hence the test for >= 0.
void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw StationError(kErrOutOfMemory, "The password library could not start");
}

}  // namespace

// Each call draws a fresh random salt, so the same password gives a different string every time
// and hashes can't be compared as text. Salt and cost limits are stored inside the string, which
// lets passwordMatches verify it without further parameters.
std::string passwordHash(std::string_view password) {
    ensureSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw StationError(kErrOutOfMemory, "Out of memory while hashing the password");
    }
    return hash;
}

bool passwordMatches(const std::string& hash, std::string_view password) {
    ensureSodium();
    // A malformed hash fails verification just like a wrong password, so both give false.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool credentialsMatch(const std::string& hash, std::string_view expectedUser, std::string_view user,
                      std::string_view password) {
    // The slow verification runs before the name is compared. With the two swapped, a wrong user
    // name would return at once and the response time would tell it apart from a wrong password.
    const bool passwordOk = passwordMatches(hash, password);
    return passwordOk && user == expectedUser;
}

namespace {

// The file is created private before the hash goes in, so it is never readable by others,
// and restricted again afterwards in case the store replaced it by a new file.
void restrictToOwner(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The mode given to open applies only to a newly created file, so fchmod covers one that
    // already exists. Without O_TRUNC the settings already in the file are kept.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

void checkRestricted(const QString& path) {
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0) {
        throw StationError(kErrFileAccess, "Path/File access error: cannot restrict " + path.toStdString());
    }
}

}  // namespace

LoginCheck checkLogin(const SettingsStore& store, std::string_view user, std::string_view password) {
    const std::string hash = store.read(kGroup, kHashKey, QString()).toStdString();
    // Without a stored hash no password can match, so this is reported as its own result before
    // any hashing.
    if (hash.empty()) return LoginCheck::NotConfigured;
    const std::string expectedUser = store.read(kGroup, kUserKey, QString()).toStdString();
    return credentialsMatch(hash, expectedUser, user, password) ? LoginCheck::Ok : LoginCheck::WrongCredentials;
}

void setLogin(SettingsStore& store, std::string_view user, std::string_view password) {
    if (password.empty()) throw StationError(kErrInvalidArgument, "The password must not be empty");
    // Hashing can throw, so it comes before the file is touched; a failure leaves the stored login
    // as it was.
    const std::string hash = passwordHash(password);
    restrictToOwner(store.path());
    store.write(kGroup, kUserKey, QString::fromUtf8(user.data(), static_cast<qsizetype>(user.size())));
    store.write(kGroup, kHashKey, QString::fromStdString(hash));
    // This throws after both keys were handed to the store, so an error here does not mean the old
    // login is still in place.
    checkRestricted(store.path());
}

std::optional<std::string> configuredUser(const SettingsStore& store) {
    // The hash decides, as in checkLogin: a user name stored without one counts as no login.
    if (store.read(kGroup, kHashKey, QString()).isEmpty()) return std::nullopt;
    return store.read(kGroup, kUserKey, QString()).toStdString();
}

}  // namespace txw
