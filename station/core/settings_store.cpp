// The per-user settings store over an INI file.
#include "station/core/settings_store.h"

#include "station/core/station_error.h"
#include "station/core/xdg_paths.h"

#include <QSettings>
#include <QStringList>

namespace txw {
namespace {

// QSettings takes the part before the slash as the group: "Ports" and "1" give "Ports/1", the
// entry 1 under [Ports].
QString entryName(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

}  // namespace

SettingsStore::SettingsStore() : SettingsStore(defaultPath()) {}

SettingsStore::SettingsStore(const QString& iniPath) : path_(iniPath) {}

QString SettingsStore::defaultPath() { return configHome() + QStringLiteral("/Vesk/Vesk.conf"); }

QString SettingsStore::read(const QString& section, const QString& key, const QString& def) const {
    // A QSettings object is made for each call, so the store itself holds nothing but the path.
    const QSettings settings(path_, QSettings::IniFormat);
    const QVariant value = settings.value(entryName(section, key));
    // An invalid value means the entry is absent. An entry stored with empty text is valid and
    // does not give `def`.
    if (!value.isValid()) return def;
    // An unquoted comma in the file makes the INI reader split the text into a list.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void SettingsStore::write(const QString& section, const QString& key, const QString& value) {
    QSettings settings(path_, QSettings::IniFormat);
    settings.setValue(entryName(section, key), value);
    // setValue only changes memory; sync writes the file, so the status must be checked after it
    // for a failed write to reach the caller.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw StationError(kErrFileAccess, "Path/File access error: cannot write " + path_.toStdString());
    }
}

void SettingsStore::remove(const QString& section, const QString& key) {
    QSettings settings(path_, QSettings::IniFormat);
    // An absent entry returns before any sync, so removing it raises no error even where the file
    // cannot be written.
    if (!settings.contains(entryName(section, key))) return;
    settings.remove(entryName(section, key));
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw StationError(kErrFileAccess, "Path/File access error: cannot write " + path_.toStdString());
    }
}

}  // namespace txw
