// SET verification over the readings that follow it.
#include "station/alarms/set_verify.h"

#include <cmath>
#include <cstdlib>

namespace txw {
namespace {

std::optional<double> numberOf(const std::string& text) {
    bool ok = false;
    const double v = QString::fromStdString(text).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e7) return std::nullopt;
    return v;
}

QString mhz(std::int32_t freq) { return QString::number(freq / 100.0, 'f', 2) + QStringLiteral(" MHz"); }
QString watts(std::int32_t tenths) { return QString::number(tenths / 10.0, 'f', 1) + QStringLiteral(" W"); }

}  // namespace

SetTargets setTargetsOf(const std::string& freqText, const std::string& forwardText, int powerOption) {
    SetTargets t;
    // Rounded, not truncated, because a product such as 98.7 * 100.0 may land just under 9870 and
    // lose a step.
    if (auto f = numberOf(freqText)) t.freq = static_cast<std::int32_t>(std::lround(*f * 100.0));
    if (powerOption != 1)
        if (auto p = numberOf(forwardText)) t.forward = static_cast<std::int32_t>(std::lround(*p * 10.0));
    return t;
}

void SetVerifier::start(const SetTargets& targets, qint64 nowMs, qint64 windowMs, double tolerancePercent) {
    targets_ = targets;
    startMs_ = nowMs;
    windowMs_ = windowMs;
    tolerance_ = tolerancePercent;
    // Without a target there is nothing to watch: update() and tick() then give no verdict, and a
    // watch that was running ends silently.
    watching_ = targets.freq.has_value() || targets.forward.has_value();
    last_.reset();
}

std::optional<SetVerdict> SetVerifier::update(const TxReadings& readings, qint64 nowMs) {
    if (!watching_) return std::nullopt;
    if (readings.valid) {
        // Invalid readings leave last_ alone, so a miss is reported against the last valid one.
        last_ = readings;
        // An absent target counts as met. For 9870, readings from 9869 to 9871 pass; a forward
        // target of 1000 at 5 % takes 950 to 1050.
        const bool freqOk = !targets_.freq || std::abs(readings.freq - *targets_.freq) <= 1;
        const bool forwardOk = !targets_.forward || std::fabs(readings.forward - *targets_.forward) <=
                                                        *targets_.forward * tolerance_ / 100.0;
        if (freqOk && forwardOk) {
            watching_ = false;
            const qint64 after = nowMs - startMs_;
            return SetVerdict{true, after,
                              QStringLiteral("set-point reached after %1 s").arg(std::llround(after / 1000.0))};
        }
    }
    // The deadline comes after the match, so a matching reading that arrives late still counts as
    // reached.
    return tick(nowMs);
}

std::optional<SetVerdict> SetVerifier::tick(qint64 nowMs) {
    if (!watching_ || nowMs - startMs_ < windowMs_) return std::nullopt;
    watching_ = false;
    return SetVerdict{false, nowMs - startMs_, missText()};
}

QString SetVerifier::missText() const {
    if (!last_) return QStringLiteral("not reached: no readings");
    QStringList misses;
    // These limits must mirror update(): a reading that met them would have ended the watch, so at
    // least one miss is listed here.
    if (targets_.freq && std::abs(last_->freq - *targets_.freq) > 1)
        misses << QStringLiteral("frequency %1 against %2").arg(mhz(last_->freq), mhz(*targets_.freq));
    if (targets_.forward)
        if (std::fabs(last_->forward - *targets_.forward) > *targets_.forward * tolerance_ / 100.0)
            misses << QStringLiteral("forward %1 against %2").arg(watts(last_->forward), watts(*targets_.forward));
    return QStringLiteral("not reached: ") + misses.join(QStringLiteral(", "));
}

}  // namespace txw
