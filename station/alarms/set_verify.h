// After a SET that went out, the readings are watched for a while: the frequency within its
// last digit of the target and the forward power within a tolerance of its target. A pure
// rule: readings and times come in, a verdict comes out once.
#pragma once

#include "station/core/tx_status.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace txw {

struct SetTargets {
    std::optional<std::int32_t> freq;     // 10 kHz (9870 = 98.70 MHz)
    std::optional<std::int32_t> forward;  // tenths of a watt
};

// The targets of the set-point texts of a SET: frequency in MHz, forward power in W. A text
// that is not a number gives no target; with the power switched off (option 1) there is no
// forward target.
SetTargets setTargetsOf(const std::string& freqText, const std::string& forwardText, int powerOption);

struct SetVerdict {
    bool reached = false;
    qint64 afterMs = 0;  // from the SET to the verdict
    QString text;        // "set-point reached after 12 s", "not reached: frequency 98.50 MHz against 98.70 MHz"
};

class SetVerifier {
public:
    // Starts watching; a running watch is replaced.
    void start(const SetTargets& targets, qint64 nowMs, qint64 windowMs = 60000, double tolerancePercent = 5.0);
    bool watching() const { return watching_; }
    // A verdict on the first reading that matches, or once the window has run out.
    std::optional<SetVerdict> update(const TxReadings& readings, qint64 nowMs);
    // Time passed without readings: the window may run out.
    std::optional<SetVerdict> tick(qint64 nowMs);

private:
    QString missText() const;

    SetTargets targets_;
    qint64 startMs_ = 0;
    qint64 windowMs_ = 0;
    double tolerance_ = 0;
    bool watching_ = false;
    std::optional<TxReadings> last_;
};

}  // namespace txw
