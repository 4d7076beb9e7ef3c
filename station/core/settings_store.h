// The per-user settings store: text entries addressed by section and key, kept in an INI
// file (application "Vesk"). A read names the default returned for a missing entry; a write
// creates or replaces the entry and reaches the disk before it returns; a remove takes one
// entry out (nothing else is ever deleted).
#pragma once

#include <QString>

namespace txw {

class SettingsStore {
public:
    // The store of the current user: $XDG_CONFIG_HOME/Vesk/Vesk.conf.
    SettingsStore();
    explicit SettingsStore(const QString& iniPath);

    // The stored text, or `def` when the entry does not exist. A value that the INI syntax
    // splits into a list (a hand-edited "a,b") comes back joined with ",".
    QString read(const QString& section, const QString& key, const QString& def) const;

    // Creates or replaces the entry and syncs the file at once; a file that cannot be
    // written raises StationError(75) naming the file.
    void write(const QString& section, const QString& key, const QString& value);
    // Takes the entry out (nothing when it is not there); fails as write() does.
    void remove(const QString& section, const QString& key);

    QString path() const { return path_; }
    static QString defaultPath();

private:
    QString path_;
};

}  // namespace txw
