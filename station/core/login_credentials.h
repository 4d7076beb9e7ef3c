// The credentials that the login dialog checks before "FM Set" acts: the expected user name and
// a password hash (Argon2id, libsodium's string form) in the settings store, group "Login",
// keys "User" and "PasswordHash". The password itself is never stored, logged or printed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace txw {

class SettingsStore;

enum class LoginCheck { Ok, WrongCredentials, NotConfigured };

// Both fields compared exactly: letter case counts and nothing is trimmed. NotConfigured when
// the store holds no password hash; a wrong user name fails like a wrong password.
LoginCheck checkLogin(const SettingsStore& store, std::string_view user, std::string_view password);

// Stores `user` and the hash of `password`, then restricts the settings file to its owner
// (mode 0600). An empty password raises StationError(5) and stores nothing.
void setLogin(SettingsStore& store, std::string_view user, std::string_view password);

// The Argon2id hash of `password` in libsodium's string form; throws StationError(7) when the
// library cannot work. `passwordMatches` checks a password against such a hash.
std::string passwordHash(std::string_view password);
bool passwordMatches(const std::string& hash, std::string_view password);

// The one check of a user name and password against the expected name and a stored hash, for
// the login dialog and the export endpoint alike: both compared exactly, and the hash verified
// whatever the name, so a wrong name costs the same time as a wrong password. Any thread.
bool credentialsMatch(const std::string& hash, std::string_view expectedUser, std::string_view user,
                      std::string_view password);

// The expected user name, for filling the dialog's user box; none when no login is set.
std::optional<std::string> configuredUser(const SettingsStore& store);

}  // namespace txw
