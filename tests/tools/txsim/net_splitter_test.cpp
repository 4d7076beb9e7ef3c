// Cutting a network connection's bytes into status requests and set-point frames.
#include "tools/txsim/net_splitter.h"

#include "bytes.h"

#include <gtest/gtest.h>

namespace txsim {
namespace {

// Feeds byte chunks to a NetSplitter and compares the commands it hands back, in order, with an
// expected list. The parameterised suite gathers the results of feed() and finish() in one list,
// so it fixes what comes out but not when; the plain test at the end fixes the timing. Both build
// on the same request of 16 bytes: a 3-byte head, four address bytes, 0x1388 = 5000, CR LF and
// five spaces.
const std::string kRequest = "=vS" + bytes({192, 168, 1, 20, 0x13, 0x88}) + "\r\n     ";
const StatusRequest kRequestFields{{192, 168, 1, 20}, 5000};
const std::string kSetpointFrame = "=v911" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50, 13, 10});
const Setpoints kSetpoints{true, 9870, 1000, 100, 50};

struct StreamCase {
    const char* name;
    std::vector<std::string> reads;
    std::vector<Command> expected;  // including what finish() hands over
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class TxsimNetSplitterStream : public testing::TestWithParam<StreamCase> {};

TEST_P(TxsimNetSplitterStream, Splits) {
    NetSplitter splitter;
    std::vector<Command> out;
    // Moving out of the returned vector is fine: the range-for keeps that temporary alive until
    // its loop ends.
    for (const auto& read : GetParam().reads)
        for (auto& c : splitter.feed(read)) out.push_back(std::move(c));
    for (auto& c : splitter.finish()) out.push_back(std::move(c));
    EXPECT_EQ(out, GetParam().expected);
}

// The (1, c) constructor makes a one-character string even of a zero byte.
std::vector<std::string> oneByteEach(const std::string& s) {
    std::vector<std::string> reads;
    for (char c : s) reads.emplace_back(1, c);
    return reads;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TxsimNetSplitterStream,
    testing::Values(StreamCase{"request", {kRequest}, {kRequestFields}},
                    StreamCase{"request_byte_by_byte", oneByteEach(kRequest), {kRequestFields}},
                    StreamCase{"setpoints_byte_by_byte", oneByteEach(kSetpointFrame), {kSetpoints}},
                    StreamCase{"two_in_one_read", {kSetpointFrame + kRequest}, {kSetpoints, kRequestFields}},
                    StreamCase{"junk_before", {"xy" + kRequest}, {Junk{"xy"}, kRequestFields}},
                    // A broken request is junk up to the next "=", where the search starts again.
                    StreamCase{"broken_request_then_good",
                               {kRequest.substr(0, 14) + "!!" + kRequest},
                               {Junk{kRequest.substr(0, 14) + "!!"}, kRequestFields}},
                    StreamCase{"cut_short_at_close", {kRequest.substr(0, 10)}, {Junk{kRequest.substr(0, 10)}}},
                    StreamCase{"other_message", {"=vX123"}, {Junk{"=vX123"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TxsimNetSplitter, WaitsForTheRestOfAMessage) {
    NetSplitter splitter;
    // Fifteen of the sixteen bytes lack just the last space, so nothing may come out yet; the
    // sixteenth then completes the request and leaves nothing for finish().
    EXPECT_TRUE(splitter.feed(kRequest.substr(0, 15)).empty());
    EXPECT_EQ(splitter.feed(kRequest.substr(15)), std::vector<Command>{kRequestFields});
    EXPECT_TRUE(splitter.finish().empty());
}

}  // namespace
}  // namespace txsim
