// Second records for the history's tests: each reading at a fixed value over its frames, its
// minimum and maximum `spread` either side.
#pragma once

#include <array>

#include "station/history/aggregation.h"

namespace txw::history::testing {

inline Record fixedSecond(std::int64_t start, const std::array<int, kReadingCount>& values, int spread = 0,
                          int frames = 1) {
    Record r;
    r.start = start;
    r.frames = frames;
    r.onAirFrames = frames;
    r.lockedFrames = frames;
    r.seconds = 1;
    r.sources = FromSerial;
    for (int i = 0; i < kReadingCount; ++i)
        r.stats[i] = Stat{values[i] - spread, values[i] + spread, std::int64_t{values[i]} * frames};
    return r;
}

// Every reading at one value.
inline Record flatSecond(std::int64_t start, int value, int frames = 1) {
    std::array<int, kReadingCount> values;
    values.fill(value);
    return fixedSecond(start, values, 0, frames);
}

}  // namespace txw::history::testing
