// The station's operator accounts: a name, an Argon2id password hash (libsodium's string form)
// and a role each, kept in "accounts" beside the settings file, readable by its owner only
// (mode 0600). The exporters read the settings file, never this one. A login set in the
// settings ([Login] User and PasswordHash) counts as one admin account unless the accounts
// file has an account of that name. Passwords are never stored, logged or printed.
#pragma once

#include "station/core/operator_access.h"

#include <QString>

#include <optional>
#include <vector>

namespace txw {

class SettingsStore;

struct OperatorAccount {
    QString name;
    OperatorRole role = OperatorRole::View;
    QString hash;
    bool fromSettings = false;  // the [Login] entry of the settings file
};

inline constexpr int kMinPasswordLength = 8;

// The accounts file of the settings file at `settingsPath`.
QString accountsPathFor(const QString& settingsPath);

// A name of 1 to 64 characters: letters, digits and . _ - @. Empty when fine, else why not.
QString accountNameProblem(const QString& name);

// One line of the accounts file, "name<TAB>role<TAB>hash" (surrounding white space ignored);
// none for a blank line, a comment ("#...") or a line that is not a usable account.
std::optional<OperatorAccount> parseAccountLine(const QString& line);
// The line of an account, without its line end.
QString accountLine(const OperatorAccount& account);

class OperatorAccounts {
public:
    // The accounts of the settings file `store` uses (and of its [Login] entry).
    explicit OperatorAccounts(SettingsStore& store);

    // Every account, sorted by name. Reads the file again each time (it is a few lines), so an
    // account added with txwatch-passwd counts at once. A line that cannot be read is skipped.
    std::vector<OperatorAccount> list() const;
    bool any() const { return !list().empty(); }
    std::optional<OperatorAccount> find(const QString& name) const;

    // The role of `name` when `password` is its password. The hash is checked whatever the
    // name, so a wrong name costs the same time as a wrong password.
    std::optional<OperatorRole> check(const QString& name, const QString& password) const;

    // Adds the account or sets its password, and its role when given (a new account without one
    // is admin when it is the first, control otherwise). Throws StationError: a bad name (5), a
    // password shorter than 8 characters (5), a file that cannot be written (75).
    OperatorAccount setAccount(const QString& name, const QString& password, std::optional<OperatorRole> role);
    // Sets the role of an existing account; false when there is none of that name.
    bool setRole(const QString& name, OperatorRole role);
    // Removes the account (also the [Login] entry of that name); false when there was none.
    bool remove(const QString& name);

    QString path() const { return path_; }

private:
    std::vector<OperatorAccount> fileAccounts() const;
    void write(const std::vector<OperatorAccount>& accounts) const;

    SettingsStore& store_;
    QString path_;
};

}  // namespace txw
