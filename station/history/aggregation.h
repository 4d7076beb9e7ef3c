// The history's arithmetic: frames in, per-second records out; seconds in, minute records out;
// records in, buckets out. Plain functions and values, no clock and no disk: the caller hands
// in the time of every frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "station/core/tx_status.h"

namespace txw::history {

// The nine readings, in the order of the stored columns and of the export.
enum Reading : int { Frequency, Forward, Reflected, Temperature, Supply, Current, Modulation, AudioLeft, AudioRight };
inline constexpr int kReadingCount = 9;

// The reading's export name, its unit's decimals and the divisor from the whole value
// (frequency is carried in 10 kHz: 2 decimals; powers, temperature, voltage, current in tenths).
const char* readingName(int reading);
int readingDecimals(int reading);

// Which intake a record's frames came from (a record can hold both).
enum SourceBits : std::uint8_t { FromSerial = 1, FromTcp = 2 };

struct Stat {
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int64_t sum = 0;  // the mean is sum / frames
};

// The aggregate of one interval (a second or a minute), keyed by its start in whole seconds
// since the epoch (UTC). A record with no frames is never made: a second without telemetry
// is a gap.
struct Record {
    std::int64_t start = 0;
    std::int32_t frames = 0;
    std::int32_t onAirFrames = 0;
    std::int32_t lockedFrames = 0;
    std::int32_t seconds = 0;  // seconds with frames it covers (1 for a second record)
    std::uint8_t sources = 0;
    std::array<Stat, kReadingCount> stats{};

    double mean(int reading) const { return frames > 0 ? static_cast<double>(stats[reading].sum) / frames : 0.0; }
    double onAirShare() const { return frames > 0 ? static_cast<double>(onAirFrames) / frames : 0.0; }
    double lockedShare() const { return frames > 0 ? static_cast<double>(lockedFrames) / frames : 0.0; }
};

// Folds `other` into `into` (both must have frames): minima, maxima, sums and counts. Used for
// a minute made of seconds, a bucket made of records, and a second met twice after the clock
// went back.
void mergeRecord(Record& into, const Record& other);

// The nine whole values of a frame, in column order.
std::array<std::int32_t, kReadingCount> readingValues(const TxReadings& raw);

// Frames in, closed seconds out. A frame belongs to the second floor(ms / 1000): one on a
// boundary (ms % 1000 == 0) starts the new second and is in that one only. A frame of another
// second than the open one closes the open one, whichever way the clock moved; closed seconds
// wait in pending() until taken.
class SecondAggregator {
public:
    void addFrame(std::int64_t utcMs, const TxReadings& raw, bool onAir, bool locked, std::uint8_t source);
    // Closes the open second when `utcMs` lies in another second (the writer's tick does this,
    // so a second is written although no later frame came).
    void closeBefore(std::int64_t utcMs);
    // Closes the open second whatever the time (shutdown).
    void closeAll();

    bool hasOpen() const { return open_.frames > 0; }
    const Record& open() const { return open_; }
    // Takes the closed seconds, oldest first (in arrival order).
    std::vector<Record> takePending();
    std::size_t pendingCount() const { return pending_.size(); }

private:
    void close();

    Record open_;
    std::vector<Record> pending_;
};

static inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Records grouped by floor(start / width) * width (width in seconds), each group merged; the
// result is ordered by start. Intervals with no record make no group.
std::vector<Record> groupRecords(const std::vector<Record>& records, std::int64_t width);

}  // namespace txw::history
