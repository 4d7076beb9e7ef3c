// The rows of the SET confirmation.
#include "station/setpoints/set_confirmation.h"

#include "station/core/numtext.h"

#include <cmath>

namespace txw {
namespace {

QString text(const std::string& bytes) { return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())); }

// A value differs from the reading when it does at the reading's own precision.
bool differs(const std::string& sent, const std::string& reading, double step) {
    const double a = numberOfText(sent), b = numberOfText(reading);
    // Half a step is the limit: with a step of 0.01, 98.504 against 98.50 is no change, but 98.51
    // is. Comparing numbers rather than texts also makes "98.5" equal to "98.50".
    return std::fabs(a - b) >= step / 2;
}

}  // namespace

std::vector<ConfirmRow> confirmationRows(const TxStatus& now, const SetpointInput& panel,
                                         const SetpointFlags& builtIn) {
    const bool live = now.raw.valid;
    // Without valid telemetry the value passed in is ignored, which is why the power row can call
    // this with an empty one.
    const auto reading = [&](const std::string& value) {
        return live ? text(value) : QString::fromLatin1(kNoTelemetryText);
    };
    const QString power = panel.option == 0   ? QStringLiteral("ON")
                          : panel.option == 1 ? QStringLiteral("OFF")
                                              : QString();
    std::vector<ConfirmRow> rows;
    // With no telemetry there is nothing to compare against, so the row counts as a change.
    // Otherwise OFF selected while off the air gives false, and ON gives true.
    rows.push_back({QStringLiteral("Power"),
                    live ? (now.onAir ? QStringLiteral("ON") : QStringLiteral("OFF")) : reading({}), power,
                    !live || (panel.option == 0) != now.onAir, builtIn[0]});
    // The table's order must follow SetpointFlags after power, because the loop pairs rows and
    // flags by position alone. The references point into `panel` and `now`, so no text is copied
    // until a row is made.
    const struct {
        const char* name;
        const std::string& sent;
        const std::string& now;
        double step;
    } numbers[] = {
        {"Frequency (MHz)", panel.freq, now.frequencyText, 0.01},
        {"Forward target (W)", panel.forward, now.forwardText, 0.1},
        {"Reflect target (W)", panel.reflect, now.reflectedText, 0.1},
        {"Temperature target (\u00b0C)", panel.temp, now.temperatureText, 0.1},
    };
    // Slot 0 belongs to the power row above.
    std::size_t i = 1;
    for (const auto& n : numbers) {
        // The temperature name holds a degree sign, so the names are decoded as UTF-8, unlike the
        // Latin-1 values.
        rows.push_back({QString::fromUtf8(n.name), reading(n.now), text(n.sent),
                        !live || differs(n.sent, n.now, n.step), builtIn[i++]});
    }
    return rows;
}

}  // namespace txw
