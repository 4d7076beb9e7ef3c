// The accounts file: one account a line, "name<TAB>role<TAB>hash", written whole to a private
// temporary file and renamed over the old one, so a reader never sees half a file.
#include "station/core/operator_accounts.h"

#include "station/core/login_credentials.h"
#include "station/core/settings_store.h"
#include "station/core/station_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace txw {
namespace {

constexpr int kErrInvalidArgument = 5;
const QString kLoginGroup = QStringLiteral("Login");

// A hash that no password matches, checked when the name is unknown (same cost as a real one).
const std::string& decoyHash() {
    // Built at the first call and kept for the life of the process, so later calls reuse the same
    // hash.
    static const std::string hash = passwordHash("txwatch decoy password");
    return hash;
}

// write() may take fewer bytes than offered, so the loop goes on from `done` until all are out. An
// interrupted call is repeated; a return of 0 counts as a failure, since repeating it could loop
// for ever.
void writeAll(int fd, const QByteArray& data, const QString& path) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            throw StationError(kErrFileAccess, "Path/File access error: cannot write " + path.toStdString() + ": " +
                                                   std::strerror(errno));
        }
        done += n;
    }
}

}  // namespace

// Keeps the folder and replaces the file name: "/srv/tx/station.ini" gives "/srv/tx/accounts". A
// relative settings path is made absolute first.
QString accountsPathFor(const QString& settingsPath) {
    return QFileInfo(settingsPath).absolutePath() + QStringLiteral("/accounts");
}

QString accountNameProblem(const QString& name) {
    // Neither the tab nor "#" is in the allowed set: a tab would shift the fields of the account's
    // line, and a leading "#" would turn the line into a comment.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._@-]{1,64}$"));
    if (name.isEmpty()) return QStringLiteral("the user name is empty");
    if (!allowed.match(name).hasMatch()) {
        return QStringLiteral("the user name \"%1\" is not allowed: use 1 to 64 letters, digits and . _ - @").arg(name);
    }
    return {};
}

// The reverse of accountLine. Trimming also drops the line end that readLine leaves on the text. A
// line with two or four fields, a bad name, an unknown role or a hash with a space in it gives
// none, and the caller goes on with the next line.
std::optional<OperatorAccount> parseAccountLine(const QString& text) {
    const QString line = text.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) return std::nullopt;
    const QStringList fields = line.split(u'\t');
    if (fields.size() != 3 || !accountNameProblem(fields[0]).isEmpty()) return std::nullopt;
    // A hash is one printable word: libsodium's string form has no space or control character.
    static const QRegularExpression word(QStringLiteral("^[\\x21-\\x7e]{1,512}$"));
    if (!word.match(fields[2]).hasMatch()) return std::nullopt;
    const auto role = parseRole(fields[1]);
    if (!role) return std::nullopt;
    return OperatorAccount{fields[0], *role, fields[2], false};
}

QString accountLine(const OperatorAccount& account) {
    return account.name + u'\t' + roleName(account.role) + u'\t' + account.hash;
}

// The store is held by reference, so it must outlive this object. The path is worked out once,
// here.
OperatorAccounts::OperatorAccounts(SettingsStore& store) : store_(store), path_(accountsPathFor(store.path())) {}

// Holds the accounts of the file alone, without the [Login] entry; the methods that change
// accounts start from this list, so that the entry is not copied into the file by accident. A file
// that does not exist yet gives an empty list.
std::vector<OperatorAccount> OperatorAccounts::fileAccounts() const {
    std::vector<OperatorAccount> out;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return out;
    while (!file.atEnd()) {
        if (auto account = parseAccountLine(QString::fromUtf8(file.readLine()))) out.push_back(std::move(*account));
    }
    return out;
}

std::vector<OperatorAccount> OperatorAccounts::list() const {
    std::vector<OperatorAccount> all = fileAccounts();
    const QString legacyHash = store_.read(kLoginGroup, QStringLiteral("PasswordHash"), QString());
    // An empty hash means that there is no [Login] account, whatever User holds; remove() relies
    // on this.
    if (!legacyHash.isEmpty()) {
        const QString legacyUser = store_.read(kLoginGroup, QStringLiteral("User"), QString());
        const bool shadowed =
            std::any_of(all.begin(), all.end(), [&](const OperatorAccount& a) { return a.name == legacyUser; });
        // The file wins over a [Login] entry of the same name, so a name appears here once from
        // the two sources. That lets setAccount and setRole take the entry over without touching
        // the settings.
        if (!shadowed) all.push_back({legacyUser, OperatorRole::Admin, legacyHash, true});
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return all;
}

std::optional<OperatorAccount> OperatorAccounts::find(const QString& name) const {
    // The list is a temporary that lives until the loop ends and belongs to nobody else, so the
    // match can be moved out of it.
    for (OperatorAccount& a : list()) {
        if (a.name == name) return std::move(a);
    }
    return std::nullopt;
}

std::optional<OperatorRole> OperatorAccounts::check(const QString& name, const QString& password) const {
    const auto account = find(name);
    // The same UTF-8 conversion as in setAccount; the two must stay alike, or passwords with
    // letters outside ASCII would stop matching.
    const QByteArray pw = password.toUtf8();
    const std::string hash = account ? account->hash.toStdString() : decoyHash();
    const bool matches = passwordMatches(hash, std::string_view(pw.constData(), static_cast<size_t>(pw.size())));
    // The decoy is the hash of a fixed text, so a match alone is not enough: without an account
    // the answer is none even when the password fits. The test comes after the hash check, because
    // returning earlier would make an unknown name answer faster.
    if (!account || !matches) return std::nullopt;
    return account->role;
}

OperatorAccount OperatorAccounts::setAccount(const QString& name, const QString& password,
                                             std::optional<OperatorRole> role) {
    if (const QString problem = accountNameProblem(name); !problem.isEmpty()) {
        throw StationError(kErrInvalidArgument, problem.toStdString());
    }
    // size() counts UTF-16 units, not bytes: eight letters "é", each one unit, pass although they
    // take 16 bytes in UTF-8.
    if (password.size() < kMinPasswordLength) {
        throw StationError(kErrInvalidArgument,
                           "the password is shorter than " + std::to_string(kMinPasswordLength) + " characters");
    }
    std::vector<OperatorAccount> accounts = fileAccounts();
    // `accounts` is what gets written back; `everyone` adds the [Login] entry and serves to choose
    // the role of a new line.
    const std::vector<OperatorAccount> everyone = list();
    const QByteArray pw = password.toUtf8();
    const QString hash = QString::fromStdString(passwordHash(std::string_view(pw.constData(), size_t(pw.size()))));
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.name == name; });
    if (it == accounts.end()) {
        // A [Login] account taken over keeps its admin role; a new one is admin when it is the
        // station's first, so that someone can change its settings.
        const auto known =
            std::find_if(everyone.begin(), everyone.end(), [&](const auto& a) { return a.name == name; });
        // With no role given: the name of the [Login] entry gets Admin from it, the first account
        // of an empty station gets Admin, and a further new name gets Control. A role that is
        // given overrides all three.
        const OperatorRole fresh = known != everyone.end() ? known->role
                                   : everyone.empty()      ? OperatorRole::Admin
                                                           : OperatorRole::Control;
        accounts.push_back({name, role.value_or(fresh), hash, false});
        // push_back may move the vector's storage, so the iterator is taken afresh.
        it = accounts.end() - 1;
    } else {
        it->hash = hash;
        // Without a role this is a plain password change and the account keeps the role it had.
        if (role) it->role = *role;
    }
    const OperatorAccount result = *it;
    write(accounts);
    return result;
}

bool OperatorAccounts::setRole(const QString& name, OperatorRole role) {
    std::vector<OperatorAccount> accounts = fileAccounts();
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.name == name; });
    if (it == accounts.end()) {
        // The [Login] account moves into the file with its new role.
        const auto legacy = find(name);
        if (!legacy) return false;
        // The hash goes along unchanged, so the password stays valid. The settings entry stays
        // where it is, but list() now skips it in favour of this line.
        accounts.push_back({name, role, legacy->hash, false});
    } else {
        it->role = role;
    }
    write(accounts);
    return true;
}

// An account can exist in the file, in [Login] or in both, so both places are cleared. Dropping
// just the file's line would bring a shadowed [Login] entry of that name back as an admin account
// with its own password.
bool OperatorAccounts::remove(const QString& name) {
    std::vector<OperatorAccount> accounts = fileAccounts();
    const auto kept = std::remove_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.name == name; });
    bool removed = kept != accounts.end();
    if (removed) {
        accounts.erase(kept, accounts.end());
        write(accounts);
    }
    if (!store_.read(kLoginGroup, QStringLiteral("PasswordHash"), QString()).isEmpty() &&
        store_.read(kLoginGroup, QStringLiteral("User"), QString()) == name) {
        // The empty hash is what makes list() ignore the entry.
        store_.write(kLoginGroup, QStringLiteral("PasswordHash"), QString());
        store_.write(kLoginGroup, QStringLiteral("User"), QString());
        removed = true;
    }
    return removed;
}

// Replaces the whole file with the given list, so a caller must pass each account that is to stay,
// not just the changed one.
void OperatorAccounts::write(const std::vector<OperatorAccount>& accounts) const {
    QByteArray data("# txwatch operator accounts: name, role, Argon2id hash. Managed with txwatch-passwd.\n");
    for (const OperatorAccount& a : accounts) {
        data += accountLine(a).toUtf8() + '\n';
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // The temporary file lies beside the real one because rename() cannot cross file systems.
    const QString temp = path_ + QStringLiteral(".new");
    const QByteArray tempName = QFile::encodeName(temp);
    ::unlink(tempName.constData());
    // O_EXCL makes the call fail if something has taken the name since the unlink, a symbolic link
    // included, so no existing file is written to. The mode applies from creation, before the
    // first hash is in the file.
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw StationError(kErrFileAccess,
                           "Path/File access error: cannot create " + temp.toStdString() + ": " + std::strerror(errno));
    }
    // The umask can take bits away from the mode given to open(): a umask of 0277 would leave
    // 0400. fchmod sets 0600 whatever the umask is.
    try {
        ::fchmod(fd, 0600);
        writeAll(fd, data, temp);
        // The data must reach the disk before the rename; otherwise a crash could leave the real
        // name on an empty or partial file.
        if (::fsync(fd) != 0)
            throw StationError(kErrFileAccess, "Path/File access error: cannot sync " + temp.toStdString());
    } catch (...) {
        ::close(fd);
        ::unlink(tempName.constData());
        // Up to here the real file is untouched, so a failed write leaves the old accounts in
        // force.
        throw;
    }
    ::close(fd);
    if (::rename(tempName.constData(), QFile::encodeName(path_).constData()) != 0) {
        // Kept before the unlink, which may change errno.
        const std::string why = std::strerror(errno);
        ::unlink(tempName.constData());
        throw StationError(kErrFileAccess,
                           "Path/File access error: cannot replace " + path_.toStdString() + ": " + why);
    }
}

}  // namespace txw
