// The garbage scenario's writes: damaged around the edges, every good frame still delivered.
#include "tools/txsim/garbage.h"

#include "tools/txsim/protocol.h"

#include <gtest/gtest.h>

namespace txsim {
namespace {

// The station's intake: reads collect until one ends in CR LF; a 24-byte line is a frame, any
// other line is dropped whole.
std::vector<std::string> stationFrames(const std::vector<Chunk>& reads) {
    std::vector<std::string> frames;
    std::string buffer;
    for (const auto& read : reads) {
        buffer += read.bytes;
        if (!buffer.ends_with("\r\n")) continue;
        if (buffer.size() == kTelemetryFrameSize) frames.push_back(buffer);
        buffer.clear();
    }
    return frames;
}

// Forward power 333.8 W is the bytes 13 10: a frame with CR LF inside it.
const Readings kAwkward{1, true, 9870, true, 0x0D0A, 0x0D0A, 330, 475, 151, 70, 13, 10};

TEST(TxsimGarbage, EveryBurstDeliversItsFrameWholeToTheStation) {
    for (const Readings& readings : {Readings{1, true, 9870, true, 5000, 100, 330, 475, 151, 70, 70, 70}, kAwkward}) {
        const std::string frame = encodeTelemetryFrame(readings);
        std::mt19937 rng(11);
        for (int burst = 0; burst < 2000; ++burst) {
            const auto chunks = garbageBurst(frame, rng, 7);
            ASSERT_FALSE(chunks.empty());
            EXPECT_EQ(stationFrames(chunks), std::vector<std::string>{frame}) << "burst " << burst;
            EXPECT_EQ(chunks.front().gapMs, 0);
            for (std::size_t i = 1; i < chunks.size(); ++i) EXPECT_EQ(chunks[i].gapMs, 7);
        }
    }
}

TEST(TxsimGarbage, BurstsCarryEveryKindOfDamage) {
    const std::string frame = encodeTelemetryFrame(kAwkward);
    std::mt19937 rng(3);
    int clean = 0, split = 0, junkShort = 0, junkLong = 0;
    for (int burst = 0; burst < 400; ++burst) {
        const auto chunks = garbageBurst(frame, rng, 5);
        std::size_t total = 0;
        for (const auto& c : chunks) total += c.bytes.size();
        clean += chunks.size() == 1 && chunks.front().bytes == frame;
        split += total == kTelemetryFrameSize && chunks.size() > 1;
        junkShort += chunks.front().bytes.size() < kTelemetryFrameSize && total > kTelemetryFrameSize;
        junkLong += chunks.front().bytes.size() > kTelemetryFrameSize;
    }
    EXPECT_GT(clean, 0);
    EXPECT_GT(split, 0);
    EXPECT_GT(junkShort, 0);
    EXPECT_GT(junkLong, 0);
}

}  // namespace
}  // namespace txsim
