// The one home of the station's "Setting" entries: the byte rule for the texts that pass between
// the settings file, the window's controls and the wire, and the reads and writes of the keys of
// kSettingKeys with their defaults.
#pragma once

#include <QList>
#include <QString>

#include <string>
#include <string_view>

namespace txw {

class SettingsStore;
struct SettingChange;

// The byte rule: every character of a text is one byte of the wire (Latin-1), in both
// directions. A character beyond Latin-1 becomes "?", as the wire cannot carry it.
QString textOfBytes(std::string_view bytes);
std::string bytesOfText(const QString& text);

// The stored text of a key of the "Setting" section, or its default, as bytes.
std::string readSetting(const SettingsStore& store, std::string_view key);
// Creates or replaces the entry; raises StationError(75) when the file cannot be written.
void writeSetting(SettingsStore& store, std::string_view key, std::string_view bytes);

// Of what the store told (merged), the keys of kSettingKeys in the "Setting" section as the
// settings load sees them: in the order of kSettingKeys, a missing entry read as its default,
// both texts through the byte rule; a key whose text that leaves as it was is not listed.
QList<SettingChange> settingEntriesChanged(const QList<SettingChange>& changes);

}  // namespace txw
