// The [Alarms] settings with any text in them: each line "key=value" is one stored entry. The
// load gives every alarm either its defaults or values that keep their relations (delays within
// a day and not negative, supply low below high), one warning at most per alarm, each naming a
// key that was stored; the engine then runs over readings taken from the same bytes.
#include "station/alarms/alarm_rules.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/stored_entries.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QMap<QString, QString> stored = storedEntries(data, size);
    const txw::AlarmSettingsLoad load = txw::parseAlarmSettings(storedLookup(stored));
    const txw::AlarmConfigs defaults = txw::defaultAlarmConfigs();
    FUZZ_CHECK(load.warnings.size() <= txw::kAlarmCount);
    for (const QString& w : load.warnings) {
        bool namesAStoredKey = false;
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
            if (w.contains(QStringLiteral("] ") + it.key() + QLatin1Char(':'))) namesAStoredKey = true;
        FUZZ_CHECK(namesAStoredKey);
    }
    for (int i = 0; i < txw::kAlarmCount; ++i) {
        const txw::AlarmConfig& c = load.configs[i];
        if (c == defaults[i]) continue;
        FUZZ_CHECK(c.delayOn >= 0 && c.delayOn <= 86400 && c.delayOff >= 0 && c.delayOff <= 86400);
        FUZZ_CHECK(std::isfinite(c.high) && std::isfinite(c.low) && std::isfinite(c.hysteresis));
        FUZZ_CHECK(c.hysteresis >= 0);
        if (static_cast<txw::AlarmId>(i) == txw::AlarmId::Supply) FUZZ_CHECK(c.low < c.high);
    }
    // The engine over readings made of the input, a second apart.
    txw::AlarmEngine engine(load.configs);
    qint64 t = 0;
    for (std::size_t off = 0; off + 12 <= size && off < 1200; off += 12) {
        txw::TxStatus s;
        std::int16_t v[6];
        std::memcpy(v, data + off, sizeof v);
        s.raw.valid = (v[0] & 1) != 0;
        s.onAir = (v[0] & 2) != 0;
        s.frequencyLocked = (v[0] & 4) != 0;
        s.raw.temp = v[1];
        s.raw.forward = v[2];
        s.raw.reflect = v[3];
        s.raw.volt = v[4];
        s.raw.current = v[5];
        s.raw.mod = v[1] >> 8;
        t += 1000;
        for (const auto& tr : engine.update(s, t)) FUZZ_CHECK(tr.atMs == t);
        const auto bits = static_cast<std::uint16_t>(v[0]);
        if (bits & 8) engine.acknowledge(static_cast<txw::AlarmId>((bits >> 4) % txw::kAlarmCount), t);
    }
    return 0;
}
