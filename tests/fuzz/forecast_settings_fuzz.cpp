// The [Forecast] settings with any text in them: each line "key=value" is one stored entry. The
// load gives every value either its default or one inside its range, one warning per unusable
// key, each naming a stored key; the rules then run over readings taken from the same bytes
// with those settings, and every forecast they raise heads for a level it has not reached.
#include "station/forecast/forecast_rules.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/stored_entries.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fc = txw::forecast;
    const QMap<QString, QString> stored = storedEntries(data, size);
    const fc::SettingsLoad load = fc::parseSettings(storedLookup(stored));
    FUZZ_CHECK(load.warnings.size() <= 1 + 4 * fc::kTargetCount);
    for (const QString& w : load.warnings) {
        bool namesAStoredKey = false;
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
            if (w.startsWith(QStringLiteral("[Forecast] ") + it.key() + QLatin1Char(':'))) namesAStoredKey = true;
        FUZZ_CHECK(namesAStoredKey);
    }
    for (const fc::TargetConfig& c : load.settings.targets) {
        FUZZ_CHECK(c.windowMin >= fc::kShortestWindowMin && c.windowMin <= fc::kLongestWindowMin);
        FUZZ_CHECK(c.horizonMin > 0 && c.horizonMin <= fc::kLongestHorizonMin);
        FUZZ_CHECK(c.minRate > 0 && std::isfinite(c.minRate));
    }
    // The rules over readings made of the input, a second apart (some seconds skipped).
    fc::Engine engine(load.settings);
    fc::AlarmSides sides{};
    for (auto& s : sides) s = fc::AlarmSide{true, 45.0, 40.0, false};
    qint64 t = 1'700'000'000'000;
    for (std::size_t off = 0; off + 8 <= size && off < 4000; off += 8) {
        std::int16_t v[4];
        std::memcpy(v, data + off, sizeof v);
        txw::TxReadings r;
        r.valid = (v[0] & 1) != 0;
        r.temp = v[1];
        r.volt = v[2];
        r.forward = v[3];
        r.reflect = v[1] >> 4;
        r.current = v[2] >> 4;
        t += 1000 * (1 + ((v[0] >> 1) & 3));
        engine.add(r, t);
        sides[0].active = (v[0] & 8) != 0;
        for (const fc::Transition& tr : engine.evaluate(sides, t)) {
            FUZZ_CHECK(std::isfinite(tr.forecast.etaSeconds) && tr.forecast.etaSeconds >= 0);
            if (tr.kind == fc::Transition::Raised) {
                FUZZ_CHECK(!sides[static_cast<int>(tr.forecast.target)].active);
                FUZZ_CHECK(tr.forecast.ratePerMin > 0 ? tr.forecast.reading < tr.forecast.level
                                                      : tr.forecast.reading > tr.forecast.level);
            }
        }
    }
    return 0;
}
