// The damaged line of the garbage scenario: around each good telemetry frame the transmitter
// sends partial frames and lines of the wrong length, and splits frames over several reads.
// Every piece of junk ends in CR LF and goes out on its own, so a receiver that throws away any
// line that is not exactly 24 bytes stays in step, and every good frame still arrives whole and
// correct.
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace txsim {

// Bytes to write after a pause: the pause lets a prompt reader see them as a read of their own.
struct Chunk {
    int gapMs = 0;
    std::string bytes;
    bool operator==(const Chunk&) const = default;
};

// One tick's worth of writes for `frame` (24 bytes ending CR LF): the first chunk has no gap, each
// later one waits gapMs.
std::vector<Chunk> garbageBurst(std::string_view frame, std::mt19937& rng, int gapMs);

}  // namespace txsim
