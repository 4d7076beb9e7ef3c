/*
 * Reads and writes the entries of one settings section as bytes, passing them through Latin-1 to
 * and from the QString store.
 */
#include "station/core/setting_entries.h"

#include "station/core/settings_store.h"
#include "station/core/station_settings.h"

namespace txw {

QString textOfBytes(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string bytesOfText(const QString& text) { return text.toLatin1().toStdString(); }

std::string readSetting(const SettingsStore& store, std::string_view key) {
    // The default replaces only an absent entry; a stored empty text comes back empty.
    return bytesOfText(store.read(textOfBytes(kSettingSection), textOfBytes(key), textOfBytes(settingDefault(key))));
}

void writeSetting(SettingsStore& store, std::string_view key, std::string_view bytes) {
    store.write(textOfBytes(kSettingSection), textOfBytes(key), textOfBytes(bytes));
}

}  // namespace txw
