/*
 * Gathers telemetry frames into per-second records and merges records into wider buckets. Frames
 * fold into one open record; a frame or tick from another second moves it to the pending list,
 * which the caller drains with takePending. A frame count of zero marks the open record as empty.
 * groupRecords holds no state and can run on second records or on already merged ones.
 */
#include "station/history/aggregation.h"

#include <algorithm>
#include <map>

namespace txw::history {

const char* readingName(int reading) {
    static constexpr const char* kNames[kReadingCount] = {"frequency_mhz", "forward_w",  "reflected_w",
                                                          "temperature_c", "supply_v",   "current_a",
                                                          "modulation",    "audio_left", "audio_right"};
    return reading >= 0 && reading < kReadingCount ? kNames[reading] : "";
}

int readingDecimals(int reading) {
    static constexpr int kDecimals[kReadingCount] = {2, 1, 1, 1, 1, 1, 0, 0, 0};
    return reading >= 0 && reading < kReadingCount ? kDecimals[reading] : 0;
}

// The order must match the name and decimals tables, because values, stats and names are paired by
// index alone.
std::array<std::int32_t, kReadingCount> readingValues(const TxReadings& raw) {
    return {raw.freq,    raw.forward, raw.reflect,   raw.temp,      raw.volt,
            raw.current, raw.mod,     raw.audioLeft, raw.audioRight};
}

void mergeRecord(Record& into, const Record& other) {
    for (int i = 0; i < kReadingCount; ++i) {
        Stat& a = into.stats[i];
        const Stat& b = other.stats[i];
        a.min = std::min(a.min, b.min);
        a.max = std::max(a.max, b.max);
        a.sum += b.sum;
    }
    into.frames += other.frames;
    into.onAirFrames += other.onAirFrames;
    into.lockedFrames += other.lockedFrames;
    into.seconds += other.seconds;
    into.sources |= other.sources;
}

void SecondAggregator::addFrame(std::int64_t utcMs, const TxReadings& raw, bool onAir, bool locked,
                                std::uint8_t source) {
    // floorDiv keeps times before the epoch in their own second: -1 ms falls in second -1, where
    // plain division would give 0.
    const std::int64_t second = floorDiv(utcMs, 1000);
    if (open_.frames > 0 && open_.start != second) close();
    const auto values = readingValues(raw);
    if (open_.frames == 0) {
        open_.start = second;
        open_.seconds = 1;
        // The first frame seeds the stats; folding it into a fresh record's zeros would hold the
        // minimum of a positive reading at 0.
        for (int i = 0; i < kReadingCount; ++i) open_.stats[i] = Stat{values[i], values[i], values[i]};
    } else {
        for (int i = 0; i < kReadingCount; ++i) {
            Stat& s = open_.stats[i];
            s.min = std::min(s.min, values[i]);
            s.max = std::max(s.max, values[i]);
            s.sum += values[i];
        }
    }
    ++open_.frames;
    open_.onAirFrames += onAir ? 1 : 0;
    open_.lockedFrames += locked ? 1 : 0;
    open_.sources |= source;
}

void SecondAggregator::closeBefore(std::int64_t utcMs) {
    if (open_.frames > 0 && open_.start != floorDiv(utcMs, 1000)) close();
}

void SecondAggregator::closeAll() {
    if (open_.frames > 0) close();
}

void SecondAggregator::close() {
    pending_.push_back(open_);
    open_ = Record{};
}

std::vector<Record> SecondAggregator::takePending() {
    std::vector<Record> out;
    out.swap(pending_);
    return out;
}

std::vector<Record> groupRecords(const std::vector<Record>& records, std::int64_t width) {
    std::map<std::int64_t, Record> groups;
    for (const Record& r : records) {
        if (r.frames <= 0) continue;
        // With a width of 60, a start of 125 gives key 120 and -5 gives -60.
        const std::int64_t key = floorDiv(r.start, width) * width;
        auto [it, inserted] = groups.try_emplace(key, r);
        // try_emplace has already copied the group's first record, so merging it as well would
        // count it twice; only its start moves to the key.
        if (inserted)
            it->second.start = key;
        else
            mergeRecord(it->second, r);
    }
    std::vector<Record> out;
    out.reserve(groups.size());
    for (auto& [key, record] : groups) out.push_back(record);
    return out;
}

}  // namespace txw::history
