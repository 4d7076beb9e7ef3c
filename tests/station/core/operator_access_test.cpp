// The permission rule, the login waits and the confirmation rule as tables; the accounts on a
// real temporary settings folder; the session with an injected clock.
#include "station/core/operator_access.h"
#include "station/core/operator_accounts.h"
#include "station/core/operator_session.h"

#include "station/core/login_credentials.h"
#include "station/core/settings_store.h"
#include "station/core/station_error.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace txw {
namespace {

using A = OperatorAction;
using R = OperatorRole;

constexpr Access kOk = Access::Allowed;
constexpr Access kAsk = Access::LoginAsked;
constexpr Access kNo = Access::Refused;

// Each row gives one action and the answer for nobody, view, control and admin. With accounts in
// place, nobody is asked to log in and view is refused throughout; the rows part only at control,
// which has the first three actions but not the last three.
TEST(OperatorAccess, TheRoleTable) {
    struct Row {
        A action;
        Access none, view, control, admin;
    };
    const Row rows[] = {
        {A::Set, kAsk, kNo, kOk, kOk},   {A::SetAddress, kAsk, kNo, kOk, kOk}, {A::Acknowledge, kAsk, kNo, kOk, kOk},
        {A::Setup, kAsk, kNo, kNo, kOk}, {A::EditAlarms, kAsk, kNo, kNo, kOk}, {A::EditAlerts, kAsk, kNo, kNo, kOk},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(actionName(r.action).toStdString());
        EXPECT_EQ(may(std::nullopt, r.action, true), r.none);
        EXPECT_EQ(may(R::View, r.action, true), r.view);
        EXPECT_EQ(may(R::Control, r.action, true), r.control);
        EXPECT_EQ(may(R::Admin, r.action, true), r.admin);
        // Without accounts the station acts as it always has, whoever is said to be there.
        for (std::optional<R> role :
             {std::optional<R>{}, std::optional(R::View), std::optional(R::Control), std::optional(R::Admin)}) {
            EXPECT_EQ(may(role, r.action, false), kOk);
        }
    }
}

TEST(OperatorAccess, RoleNamesRoundTripAndNothingElseParses) {
    for (R r : {R::View, R::Control, R::Admin}) EXPECT_EQ(parseRole(roleName(r)), r);
    // Role names are matched exactly: neither a capital letter nor a trailing space is forgiven,
    // and the answer is an empty optional rather than a default role.
    for (const char* bad : {"", "Admin", "root", "control "}) EXPECT_FALSE(parseRole(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(
        refusalText(R::View, A::Set),
        QStringLiteral("The view role does not allow SET. Log out and log in as an operator with the control role."));
}

TEST(OperatorAccess, LoginWaitsDoubleAfterThreeFailuresUpToFiveMinutes) {
    // From the third failure the wait is 2000 ms, doubled for each further one: ten failures give
    // 2000 * 2^7 = 256000. Eleven would give 512000 and are cut to 300000. The row with a million
    // failures holds the limit where plain doubling would long have overflowed an int.
    const std::pair<int, int> cases[] = {{0, 0},       {1, 0},       {2, 0},       {3, 2000},
                                         {4, 4000},    {5, 8000},    {9, 128000},  {10, 256000},
                                         {11, 300000}, {12, 300000}, {40, 300000}, {1000000, 300000}};
    for (const auto& [failures, ms] : cases) EXPECT_EQ(loginWaitMs(failures), ms) << failures;
}

TEST(OperatorAccess, ConfirmationRule) {
    struct Row {
        const char* text;
        bool accounts, builtIns, asks;
    };
    // true asks even with both flags off, and false stays silent even with both on; auto asks as
    // soon as one of them is set. The capitals in AUTO show that case does not count here, unlike
    // in role names.
    const Row rows[] = {
        {"auto", false, false, false}, {"auto", true, false, true},  {"auto", false, true, true},
        {"AUTO", true, true, true},    {"true", false, false, true}, {"false", true, true, false},
    };
    for (const Row& r : rows) {
        const auto setting = parseConfirmSet(QString::fromLatin1(r.text));
        ASSERT_TRUE(setting) << r.text;
        EXPECT_EQ(confirmBeforeSet(*setting, r.accounts, r.builtIns), r.asks) << r.text << r.accounts << r.builtIns;
    }
    EXPECT_FALSE(parseConfirmSet(QStringLiteral("yes")));
}

// gtest builds a new fixture for each test, so each begins in an empty folder without accounts.
// The order of the members matters: the store's path comes from dir and the accounts are built on
// the store, so each must be declared after the one it uses.
class Accounts : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("Vesk/Vesk.conf")};
    OperatorAccounts accounts{store};
};

TEST_F(Accounts, AddCheckChangeRoleRemove) {
    EXPECT_FALSE(accounts.any());
    EXPECT_EQ(accounts.setAccount("op1", "first pw 1", std::nullopt).role, R::Admin);  // the first is admin
    EXPECT_EQ(accounts.setAccount("op2", "second pw", std::nullopt).role, R::Control);
    EXPECT_EQ(accounts.setAccount("op3", "third pw!", R::View).role, R::View);
    EXPECT_EQ(accounts.path(), dir.filePath("Vesk/accounts"));

    EXPECT_EQ(accounts.check("op2", "second pw"), R::Control);
    EXPECT_FALSE(accounts.check("op2", "first pw 1"));
    EXPECT_FALSE(accounts.check("nobody", "second pw"));
    EXPECT_FALSE(accounts.check("OP2", "second pw"));

    // A new password keeps the role unless one is given.
    accounts.setAccount("op2", "changed pw", std::nullopt);
    EXPECT_EQ(accounts.check("op2", "changed pw"), R::Control);
    EXPECT_FALSE(accounts.check("op2", "second pw"));
    // Changing the role leaves the password as it was: the check that follows still passes with it
    // and returns the new role. An unknown name gives false and creates no account.
    EXPECT_TRUE(accounts.setRole("op2", R::Admin));
    EXPECT_EQ(accounts.check("op2", "changed pw"), R::Admin);
    EXPECT_FALSE(accounts.setRole("nobody", R::Admin));

    EXPECT_TRUE(accounts.remove("op1"));
    EXPECT_FALSE(accounts.remove("op1"));
    std::vector<QString> names;
    for (const auto& a : accounts.list()) names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<QString>{"op2", "op3"}));

    struct stat st {};
    // The mode means something only if stat succeeded. 0777 masks off the file type bits, and 0600
    // leaves reading and writing to the owner.
    ASSERT_EQ(::stat(QFile::encodeName(accounts.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The settings file the exporters read holds no hash.
    QFile settings(store.path());
    EXPECT_FALSE(settings.open(QIODevice::ReadOnly) && settings.readAll().contains("argon2"));
}

TEST_F(Accounts, RefusesShortPasswordsAndBadNamesAndWritesNothing) {
    // Seven characters are one too few, and a name may hold no space, tab or line break: the
    // accounts file is made of lines with fields split by tabs, so a tab or line break in a name
    // would break its own line.
    const std::pair<const char*, const char*> cases[] = {
        {"op1", "1234567"},        {"op1", ""}, {"", "long enough"}, {"op 1", "long enough"}, {"op\t1", "long enough"},
        {"op:1\n", "long enough"},
    };
    for (const auto& [name, pw] : cases) {
        try {
            accounts.setAccount(QString::fromLatin1(name), QString::fromLatin1(pw), std::nullopt);
            ADD_FAILURE() << "accepted " << name << " / " << pw;
        } catch (const StationError& e) {
            EXPECT_EQ(e.number(), 5) << name;
        }
    }
    EXPECT_FALSE(QFile::exists(accounts.path()));
    EXPECT_NO_THROW(accounts.setAccount("op1", "12345678", R::Control));  // eight is enough
}

TEST_F(Accounts, TheSettingsLoginIsOneAdminAccount) {
    setLogin(store, "Operator", "old login");
    ASSERT_TRUE(accounts.any());
    EXPECT_EQ(accounts.check("Operator", "old login"), R::Admin);
    EXPECT_FALSE(QFile::exists(accounts.path()));  // nothing to migrate by hand

    // A role given to it moves it into the accounts file, where it wins over the settings entry.
    EXPECT_TRUE(accounts.setRole("Operator", R::Control));
    // The old password still opens it, so the move carries the password along with the name.
    EXPECT_EQ(accounts.check("Operator", "old login"), R::Control);
    EXPECT_EQ(accounts.list().size(), 1u);

    // Removing it removes both, so the station is without accounts again.
    EXPECT_TRUE(accounts.remove("Operator"));
    EXPECT_FALSE(accounts.any());
    EXPECT_FALSE(configuredUser(store));
}

TEST_F(Accounts, UnreadableLinesAreSkipped) {
    accounts.setAccount("good", "good password", R::Control);
    QFile file(accounts.path());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The fields are name, role and hash, split by tabs. The first line has no tabs, the second a
    // space in the name and the third a role that does not parse; each is dropped on its own and
    // the good line before them stays.
    file.write("broken line\nbad name\tadmin\t$argon2id$x\nop2\tsuperuser\t$argon2id$x\n");
    file.close();
    ASSERT_EQ(accounts.list().size(), 1u);
    EXPECT_EQ(accounts.list().front().name, QStringLiteral("good"));
}

TEST(OperatorSessionTest, EndsAfterTheIdleMinutesAndActivityKeepsItOpen) {
    QDateTime now = QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate);
    bool accounts = true;
    int changes = 0;
    OperatorSession session([&] { return accounts; }, [&] { return now; });
    session.changed = [&] { ++changes; };
    session.setIdleMinutes(10);

    EXPECT_EQ(session.check(A::Set), kAsk);
    session.begin("op2", R::Control);
    EXPECT_EQ(session.active()->since, now);
    EXPECT_EQ(session.currentOperator().user, QStringLiteral("op2"));
    EXPECT_EQ(session.currentOperator().role, R::Control);

    // By the clock: login at 10:00, an allowed action at 10:09 moves the end to 10:19, and the
    // refused Setup at 10:18 does not move it. The session is still open at 10:18:59 and over at
    // 10:19:00, so reaching the limit exactly ends it.
    now = now.addSecs(9 * 60);
    EXPECT_EQ(session.check(A::Set), kOk);  // activity: the ten minutes count from here
    now = now.addSecs(9 * 60);
    EXPECT_EQ(session.check(A::Setup), kNo);  // a refusal is no activity
    now = now.addSecs(59);
    // Asking for active() is no activity either, or the session would outlast the next second.
    EXPECT_TRUE(session.active());
    now = now.addSecs(1);
    EXPECT_FALSE(session.currentOperator().role);
    EXPECT_FALSE(session.active());
    // One call for the login and one for the end; asking again after the end reports nothing more.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(session.check(A::Set), kAsk);
    EXPECT_EQ(session.lastUser(), QStringLiteral("op2"));

    // Without accounts: the desktop user, no role, everything allowed.
    accounts = false;
    EXPECT_EQ(session.check(A::Setup), kOk);
    EXPECT_EQ(session.currentOperator().user, desktopUserName());
    EXPECT_FALSE(session.currentOperator().role);
}

TEST(OperatorSessionTest, SettingsOfTheControlGroup) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Vesk.conf"));
    EXPECT_EQ(sessionMinutesSetting(store), 10);
    EXPECT_EQ(confirmSetSetting(store), ConfirmSet::Auto);
    // Blanks around the number are allowed. Zero, a negative number and plain text give the
    // default of 10, so none of them switches the idle end off.
    const std::pair<const char*, int> minutes[] = {{"3", 3}, {" 45 ", 45}, {"0", 10}, {"-2", 10}, {"soon", 10}};
    for (const auto& [text, value] : minutes) {
        store.write("Control", "SessionMinutes", QString::fromLatin1(text));
        EXPECT_EQ(sessionMinutesSetting(store), value) << text;
    }
    store.write("Control", "ConfirmSet", "false");
    EXPECT_EQ(confirmSetSetting(store), ConfirmSet::Never);
    store.write("Control", "ConfirmSet", "maybe");
    EXPECT_EQ(confirmSetSetting(store), ConfirmSet::Auto);
}

}  // namespace
}  // namespace txw

namespace txw {
namespace {

TEST(LoginThrottleTest, CountsPerNameAndASuccessResets) {
    LoginThrottle throttle;
    // waits[i] is the wait after i failures, asked before the next one is recorded: the first
    // three tries are free and the fourth waits 2000 ms. recordFailure returns the count including
    // the new failure.
    const int waits[] = {0, 0, 0, 2000, 4000, 8000};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(throttle.waitMs("op2"), waits[i]) << i;
        EXPECT_EQ(throttle.recordFailure("op2"), i + 1);
    }
    EXPECT_EQ(throttle.waitMs("op3"), 0);  // another account is not slowed down
    throttle.recordSuccess("op2");
    EXPECT_EQ(throttle.waitMs("op2"), 0);
    EXPECT_EQ(throttle.recordFailure("op2"), 1);
}

}  // namespace
}  // namespace txw
