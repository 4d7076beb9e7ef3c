// The per-user settings store: text entries addressed by section and key, kept in an INI
// file (application "Vesk"). A read names the default returned for a missing entry; a write
// creates or replaces the entry and reaches the disk before it returns; a remove takes one
// entry out (nothing else is ever deleted). Every write or remove that changes what the file
// holds is told, after it reached the disk, by entriesChanged.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace txw {

// One entry that a write or a remove changed: its text before and after, none where the entry
// was not there (a new entry) or is no longer there (a removed one).
struct SettingChange {
    QString section;
    QString key;
    std::optional<QString> before;
    std::optional<QString> after;
    bool operator==(const SettingChange&) const = default;
};

// Each entry once, in the order it first changed, from its text before the first change to its
// text after the last; an entry that came back to where it was is left out.
QList<SettingChange> mergedChanges(const QList<SettingChange>& changes);

class SettingsStore : public QObject {
    Q_OBJECT
public:
    // The store of the current user: $XDG_CONFIG_HOME/Vesk/Vesk.conf.
    SettingsStore();
    explicit SettingsStore(const QString& iniPath);

    // The stored text, or `def` when the entry does not exist. A value that the INI syntax
    // splits into a list (a hand-edited "a,b") comes back joined with ",".
    QString read(const QString& section, const QString& key, const QString& def) const;

    // Creates or replaces the entry and syncs the file at once; a file that cannot be
    // written raises StationError(75) naming the file, and nothing is told.
    void write(const QString& section, const QString& key, const QString& value);
    // Several entries of one section in one sync, told together; fails as write() does.
    void write(const QString& section, const QList<std::pair<QString, QString>>& entries);
    // Takes the entry out (nothing when it is not there); fails as write() does.
    void remove(const QString& section, const QString& key);

    QString path() const { return path_; }
    static QString defaultPath();

signals:
    // The entries that one write or remove changed (never an empty list), in the order written.
    void entriesChanged(const QList<txw::SettingChange>& changes);

private:
    QString path_;
};

// What the store tells while this lives (a dialog's run, a save), gathered for the caller.
class SettingChangesSeen {
public:
    explicit SettingChangesSeen(SettingsStore& store);
    ~SettingChangesSeen();
    SettingChangesSeen(const SettingChangesSeen&) = delete;
    SettingChangesSeen& operator=(const SettingChangesSeen&) = delete;

    // mergedChanges of all that was told so far.
    QList<SettingChange> changes() const { return mergedChanges(seen_); }

private:
    QList<SettingChange> seen_;
    QMetaObject::Connection connection_;
};

}  // namespace txw
