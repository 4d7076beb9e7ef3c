// What the operator is asked to confirm before a SET: for each set-point, the transmitter's
// reading now, the value that will be sent, whether it changes, and whether the value is one
// the settings load never filled and nobody typed (the panel's built-in text). Pure.
#pragma once

#include "station/core/tx_status.h"
#include "station/setpoints/setpoint_frame.h"

#include <QString>

#include <array>
#include <vector>

namespace txw {

inline constexpr const char* kNoTelemetryText = "no telemetry";
inline constexpr const char* kBuiltInDefaultText = "built-in default, not the stored set-point";

// The panel's set-points in their order: power, frequency, forward, reflect and temperature.
inline constexpr std::size_t kSetpointCount = 5;
using SetpointFlags = std::array<bool, kSetpointCount>;

struct ConfirmRow {
    QString name;     // "Power", "Frequency (MHz)", ...
    QString current;  // the reading now, or "no telemetry"
    QString sent;     // the value the frame carries, as the panel holds it
    bool changes = false;
    bool builtIn = false;
};

// `builtIn` marks the set-points that still hold the panel's built-in text.
std::vector<ConfirmRow> confirmationRows(const TxStatus& now, const SetpointInput& panel, const SetpointFlags& builtIn);

}  // namespace txw
