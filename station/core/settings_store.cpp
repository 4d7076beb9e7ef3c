// The per-user settings store over an INI file.
#include "station/core/settings_store.h"

#include "station/core/station_error.h"
#include "station/core/xdg_paths.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace txw {
namespace {

QString entryName(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

// The entry's text as read() gives it, or none when it is not there.
std::optional<QString> storedText(const QSettings& settings, const QString& name) {
    const QVariant value = settings.value(name);
    // An invalid value means no such key, which keeps a missing entry apart from one stored as an
    // empty text.
    if (!value.isValid()) return std::nullopt;
    // An unquoted comma in the file makes the INI reader split the text into a list.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void syncOrThrow(QSettings& settings, const QString& path) {
    // setValue and remove only change the settings in memory; sync writes them out, and a failure
    // shows only in the status.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw StationError(kErrFileAccess, "Path/File access error: cannot write " + path.toStdString());
    }
}

}  // namespace

// The first change fixes an entry's place and its before text, later ones replace only the after
// text: "1" to "2", then "2" to "3", becomes "1" to "3".
QList<SettingChange> mergedChanges(const QList<SettingChange>& changes) {
    QList<SettingChange> merged;
    for (const SettingChange& c : changes) {
        auto same = std::find_if(merged.begin(), merged.end(),
                                 [&](const SettingChange& m) { return m.section == c.section && m.key == c.key; });
        if (same == merged.end())
            merged.append(c);
        else
            same->after = c.after;
    }
    // Must wait until the loop ends, since a later change can still bring an entry back to its
    // first text.
    merged.removeIf([](const SettingChange& m) { return m.before == m.after; });
    return merged;
}

SettingsStore::SettingsStore() : SettingsStore(defaultPath()) {}

SettingsStore::SettingsStore(const QString& iniPath) : path_(iniPath) {}

QString SettingsStore::defaultPath() { return configHome() + QStringLiteral("/Vesk/Vesk.conf"); }

QString SettingsStore::read(const QString& section, const QString& key, const QString& def) const {
    const QSettings settings(path_, QSettings::IniFormat);
    return storedText(settings, entryName(section, key)).value_or(def);
}

void SettingsStore::write(const QString& section, const QString& key, const QString& value) {
    write(section, {{key, value}});
}

void SettingsStore::write(const QString& section, const QList<std::pair<QString, QString>>& entries) {
    QSettings settings(path_, QSettings::IniFormat);
    QList<SettingChange> changes;
    for (const auto& [key, value] : entries) {
        const QString name = entryName(section, key);
        // Read before setValue, which would hide the old text. A key listed twice finds the value
        // set by its first turn.
        std::optional<QString> before = storedText(settings, name);
        settings.setValue(name, value);
        // A missing entry differs from every text, so creating one with an empty value still
        // counts as a change.
        if (before != value) changes.append({section, key, std::move(before), value});
    }
    // Throws before the signal, so listeners hear only of entries that were synced.
    syncOrThrow(settings, path_);
    // A key listed twice can end where it began, which may leave nothing to tell.
    changes = mergedChanges(changes);
    if (!changes.isEmpty()) emit entriesChanged(changes);
}

void SettingsStore::remove(const QString& section, const QString& key) {
    QSettings settings(path_, QSettings::IniFormat);
    const QString name = entryName(section, key);
    const std::optional<QString> before = storedText(settings, name);
    // A missing entry leaves here, with no sync and no signal.
    if (!before) return;
    settings.remove(name);
    syncOrThrow(settings, path_);
    emit entriesChanged({{section, key, before, std::nullopt}});
}

// The connection has no receiver object, so the lambda runs directly inside the store's emit. It
// holds this object's address, which must therefore stay fixed.
SettingChangesSeen::SettingChangesSeen(SettingsStore& store)
    : connection_(QObject::connect(&store, &SettingsStore::entriesChanged,
                                   [this](const QList<SettingChange>& changes) { seen_ += changes; })) {}

// The store may outlive this object, and its next signal would otherwise append to a destroyed
// list.
SettingChangesSeen::~SettingChangesSeen() { QObject::disconnect(connection_); }

}  // namespace txw
