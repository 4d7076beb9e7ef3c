// What the status display makes of readings from any source: three 13-cell level bars of
// filled cells from the left, the colon in the eleventh cell, and the window raised whenever
// the transmitter is off air or unlocked.
#pragma once

#include "station/core/display_rules.h"
#include "tests/fuzz/fuzz_check.h"

#include <string>

namespace txfuzz {

inline void checkLevelBar(const std::string& bar) {
    FUZZ_CHECK(bar.size() == 13);
    FUZZ_CHECK(bar[10] == ':');
    const std::string cells = bar.substr(0, 10) + bar.substr(11);
    const std::size_t filled = cells.find_first_not_of('|');
    const std::size_t end = filled == std::string::npos ? cells.size() : filled;
    FUZZ_CHECK(cells.find_first_not_of(' ', end) == std::string::npos);
}

inline void checkStatusView(const txw::TxStatus& status) {
    const txw::StatusView view = txw::computeStatusView(status);
    for (int panel = 8; panel <= 10; ++panel) checkLevelBar(view.panelText[panel]);
    FUZZ_CHECK(view.onAir == status.onAir && view.frequencyLocked == status.frequencyLocked);
    if (!status.onAir || !status.frequencyLocked) FUZZ_CHECK(view.raiseWindow);
    for (const int colour : {view.temperatureColor, view.reflectColor})
        FUZZ_CHECK(colour == txw::kDigitGreen || colour == txw::kDigitRed);
}

}  // namespace txfuzz
