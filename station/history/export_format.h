// The history as text for scripts and spreadsheets: one line per step with the step's start
// (local time with its offset) and each reading's minimum, mean and maximum in the reading's
// own unit and decimals, then the frame count. The trend window's CSV export and
// txwatch-export write the same lines.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "station/history/aggregation.h"

namespace txw::history {

// "time,frequency_mhz_min,frequency_mhz_mean,frequency_mhz_max,...,audio_right_max,frames"
std::string csvHeader();
// A whole value with `decimals` places: formatScaled(8750, 2) == "87.50", (-5, 1) == "-0.5".
std::string formatScaled(std::int64_t value, int decimals);
// sum / count rounded half to even, to a whole value (count > 0).
std::int64_t roundedMean(std::int64_t sum, std::int64_t count);
// The local time of `utcSeconds` with its offset: "2026-12-18T18:14:03+01:00".
std::string isoLocal(std::int64_t utcSeconds);

std::string csvRow(const Record& record);
// A JSON object with the same names as the CSV columns (numbers as numbers).
std::string jsonObject(const Record& record);

}  // namespace txw::history
