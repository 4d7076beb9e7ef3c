// The per-user settings file with any bytes in it, hand-edited or half-written: the settings
// load reads every key and converts it as the station does, where only StationError 6 may
// come out; the installation constants fall back to their defaults with one warning line per
// unusable key; and a text the station stores afterwards reads back exactly, or the write
// reports StationError 75.
#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/station_settings.h"
#include "station/core/status_log.h"
#include "station/setpoints/install_constants.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using txw::SettingsStore;

const QString kSection = QStringLiteral("Setting");

// Every input is a file write and a synced store write: in memory where the machine has a
// tmpfs, that goes three times as fast.
QTemporaryDir& home() {
    static const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/txwatch-fuzz-XXXXXX"));
    return dir;
}

// The settings load takes each text as bytes, one character each.
std::string bytes(const QString& text) { return text.toLatin1().toStdString(); }

template <typename Convert>
void convertsOrOverflows(Convert convert) {
    try {
        convert();
    } catch (const txw::StationError& e) {
        FUZZ_CHECK(e.number() == txw::kErrOverflow);
    }
}

void loadSettings(const SettingsStore& store) {
    for (const txw::SettingKey& entry : txw::kSettingKeys) {
        const QString key = QString::fromLatin1(entry.key.data(), static_cast<qsizetype>(entry.key.size()));
        const QString def =
            QString::fromLatin1(entry.defaultText.data(), static_cast<qsizetype>(entry.defaultText.size()));
        const std::string text = bytes(store.read(kSection, key, def));
        if (entry.key == "CommON" || entry.key == "TCPON" || entry.key == "DDNSON") {
            convertsOrOverflows([&] { return txw::convertSwitch(text); });
        } else if (entry.key == "Comm Port") {
            convertsOrOverflows([&] { return txw::convertCommPortText(text); });
            convertsOrOverflows([&] { return txw::commPortNumber(text); });
        } else if (entry.key == "SETPOWER") {
            convertsOrOverflows([&] { return txw::convertSetPower(text); });
        }
    }
    FUZZ_CHECK(!txw::statusLogPath(store).isEmpty() && !txw::messageLogPath(store).isEmpty());
}

bool isPrivate(const std::array<std::uint8_t, 4>& a) {
    return a[0] == 10 || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) || (a[0] == 192 && a[1] == 168);
}

void readConstants(const SettingsStore& store) {
    std::ostringstream warnings;
    const txw::InstallConstants constants = txw::readInstallConstants(store, warnings);
    FUZZ_CHECK(isPrivate(constants.address));
    const std::string text = warnings.str();
    FUZZ_CHECK(std::count(text.begin(), text.end(), '\n') <= 2);
    FUZZ_CHECK(text.empty() || text.back() == '\n');
}

// What the station stores (a set-point text as typed) reads back as it was written.
void storeAndReadBack(SettingsStore& store, const QString& value) {
    try {
        store.write(kSection, QStringLiteral("SETFREQ"), value);
    } catch (const txw::StationError& e) {
        FUZZ_CHECK(e.number() == txw::kErrFileAccess);
        return;
    }
    FUZZ_CHECK(SettingsStore(store.path()).read(kSection, QStringLiteral("SETFREQ"), QString()) == value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FUZZ_CHECK(home().isValid());
    // Log paths fall back to these; the real home is never touched.
    qputenv("XDG_CONFIG_HOME", home().path().toLocal8Bit());
    qputenv("XDG_STATE_HOME", home().path().toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = home().filePath(QStringLiteral("Vesk.conf"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(content) == content.size());
    }
    SettingsStore store(path);
    loadSettings(store);
    readConstants(store);
    storeAndReadBack(store, QString::fromLatin1(content));
    return 0;
}
