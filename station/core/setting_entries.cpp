/*
 * Carries setting texts between the byte strings of the wire and the QStrings of the settings
 * store, one Latin-1 character per byte. Reads and writes pass through the same pair of
 * conversions. The change filter puts both sides of a change through that pair and the same
 * defaults, so it reports what a later read would see differently.
 */
#include "station/core/setting_entries.h"

#include "station/core/settings_store.h"
#include "station/core/station_settings.h"

#include <algorithm>

namespace txw {

QString textOfBytes(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string bytesOfText(const QString& text) { return text.toLatin1().toStdString(); }

std::string readSetting(const SettingsStore& store, std::string_view key) {
    return bytesOfText(store.read(textOfBytes(kSettingSection), textOfBytes(key), textOfBytes(settingDefault(key))));
}

void writeSetting(SettingsStore& store, std::string_view key, std::string_view bytes) {
    store.write(textOfBytes(kSettingSection), textOfBytes(key), textOfBytes(bytes));
}

QList<SettingChange> settingEntriesChanged(const QList<SettingChange>& changes) {
    const QString section = textOfBytes(kSettingSection);
    QList<SettingChange> entries;
    for (const SettingKey& k : kSettingKeys) {
        const QString key = textOfBytes(k.key);
        // Takes the first match, so the list must name each entry once, as mergedChanges leaves
        // it.
        const auto c = std::find_if(changes.begin(), changes.end(),
                                    [&](const SettingChange& e) { return e.section == section && e.key == key; });
        if (c == changes.end()) continue;
        // As readSetting reads it: the default for a missing entry, one byte per character.
        const auto asRead = [&](const std::optional<QString>& text) {
            return textOfBytes(bytesOfText(text.value_or(textOfBytes(k.defaultText))));
        };
        const QString before = asRead(c->before), after = asRead(c->after);
        // Removing a "PORT" entry that held "0" gives "0" on both sides, so it is dropped.
        if (before != after) entries.append({section, key, before, after});
    }
    return entries;
}

}  // namespace txw
