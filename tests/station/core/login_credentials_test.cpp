// The login credentials on a real temporary settings file.
#include "station/core/login_credentials.h"

#include "station/core/settings_store.h"
#include "station/core/station_error.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace txw {
namespace {

// Sets and checks logins against a real settings file; each test gets its own temporary folder and
// store, so nothing stored in one reaches another. Most tests store a login with setLogin and then
// judge checkLogin by exact, near-miss and outdated pairs, while some write the Login keys
// directly to reach states such as a user without a password. The file itself is also examined,
// for its raw bytes and its permission bits, since those hold what the store's own reads would not
// show.
class LoginCredentials : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QByteArray rawFile() const {
        QFile file(store.path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Must stay declared before store: members are initialised in declaration order and store's
    // path is built from dir. Destruction runs in reverse, so the folder outlives the store.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("Vesk/Vesk.conf")};
};

TEST_F(LoginCredentials, NothingSetIsNotConfigured) {
    EXPECT_EQ(checkLogin(store, "", ""), LoginCheck::NotConfigured);
    EXPECT_EQ(checkLogin(store, "Operator", "anything"), LoginCheck::NotConfigured);
    EXPECT_FALSE(configuredUser(store));
    store.write("Login", "User", "Operator");  // a user without a password is no login either
    EXPECT_EQ(checkLogin(store, "Operator", ""), LoginCheck::NotConfigured);
}

TEST_F(LoginCredentials, OnlyTheExactPairIsAccepted) {
    setLogin(store, "Operator", "S3cret pw");
    const std::tuple<const char*, const char*, LoginCheck> cases[] = {
        {"Operator", "S3cret pw", LoginCheck::Ok},
        {"operator", "S3cret pw", LoginCheck::WrongCredentials},
        {"Operator", "s3cret pw", LoginCheck::WrongCredentials},
        {"Operator", "S3CRET PW", LoginCheck::WrongCredentials},
        {"Operator ", "S3cret pw", LoginCheck::WrongCredentials},
        {"Operator", "S3cret pw ", LoginCheck::WrongCredentials},
        {"Operator", " S3cret pw", LoginCheck::WrongCredentials},
        {"Other", "S3cret pw", LoginCheck::WrongCredentials},
        {"", "S3cret pw", LoginCheck::WrongCredentials},
        {"Operator", "", LoginCheck::WrongCredentials},
    };
    for (const auto& [user, password, expected] : cases) {
        EXPECT_EQ(checkLogin(store, user, password), expected) << "[" << user << "] [" << password << "]";
    }
    EXPECT_EQ(configuredUser(store), "Operator");
    // Another reader of the same file, as the dialog would be after a restart.
    EXPECT_EQ(checkLogin(SettingsStore(store.path()), "Operator", "S3cret pw"), LoginCheck::Ok);
}

TEST_F(LoginCredentials, NonAsciiUserAndPasswordRoundTrip) {
    setLogin(store, "ผู้ควบคุม", "รหัส ผ่าน");
    EXPECT_EQ(checkLogin(store, "ผู้ควบคุม", "รหัส ผ่าน"), LoginCheck::Ok);
    EXPECT_EQ(checkLogin(store, "ผู้ควบคุม", "รหัส"), LoginCheck::WrongCredentials);
    EXPECT_EQ(configuredUser(store), "ผู้ควบคุม");
}

TEST_F(LoginCredentials, FileHoldsOnlyAHashAndIsPrivate) {
    store.write("Setting", "IP", "10.0.0.5");
    setLogin(store, "Operator", "S3cret pw");
    const QByteArray raw = rawFile();
    EXPECT_FALSE(raw.contains("S3cret pw"));
    // Also guards the check above: rawFile gives empty bytes when the file cannot be opened, and
    // empty bytes would pass a test for the password's absence.
    EXPECT_TRUE(raw.contains("$argon2id$"));
    EXPECT_EQ(store.read("Setting", "IP", ""), "10.0.0.5");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store.path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LoginCredentials, AnExistingWiderFileIsRestricted) {
    store.write("Setting", "IP", "10.0.0.5");
    // The write above has to come first, because chmod needs an existing file. 0644 lets group and
    // others read, so the 0600 below can only come from setLogin narrowing it.
    ASSERT_EQ(::chmod(QFile::encodeName(store.path()).constData(), 0644), 0);
    setLogin(store, "Operator", "pw");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store.path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LoginCredentials, ANewLoginReplacesTheOld) {
    setLogin(store, "Operator", "first");
    setLogin(store, "Chief", "second");
    EXPECT_EQ(checkLogin(store, "Operator", "first"), LoginCheck::WrongCredentials);
    // The new user with the old password would pass if only the user name had been replaced.
    EXPECT_EQ(checkLogin(store, "Chief", "first"), LoginCheck::WrongCredentials);
    EXPECT_EQ(checkLogin(store, "Chief", "second"), LoginCheck::Ok);
}

TEST_F(LoginCredentials, EmptyPasswordIsRefusedAndNothingStored) {
    // A login is stored first so that a partial change would show: a user name written before the
    // refusal would make configuredUser return "Intruder".
    setLogin(store, "Operator", "kept");
    try {
        setLogin(store, "Intruder", "");
        ADD_FAILURE() << "empty password accepted";
    } catch (const StationError& error) {
        EXPECT_EQ(error.number(), 5);
    }
    EXPECT_EQ(configuredUser(store), "Operator");
    EXPECT_EQ(checkLogin(store, "Operator", "kept"), LoginCheck::Ok);
}

TEST_F(LoginCredentials, ADamagedHashNeverLetsAnyoneIn) {
    store.write("Login", "User", "Operator");
    store.write("Login", "PasswordHash", "not a hash");
    // The password typed equals the stored text, so a fallback to plain comparison would return Ok
    // here.
    EXPECT_EQ(checkLogin(store, "Operator", "not a hash"), LoginCheck::WrongCredentials);
    EXPECT_EQ(checkLogin(store, "Operator", ""), LoginCheck::WrongCredentials);
}

}  // namespace
}  // namespace txw
