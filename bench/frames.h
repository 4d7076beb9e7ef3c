// Telemetry frames for the benchmarks: what the transmitter sends in normal operation
// (on air, locked, no alarm), so a status update never brings the window up.
#pragma once

#include <string>

namespace txbench {

// Frame `n` of a steady run: the readings move a little from frame to frame, as they do
// on the line, so every readout gets a new text.
std::string steadyFrame(unsigned n);

}  // namespace txbench
