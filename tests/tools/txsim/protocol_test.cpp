// The simulator's wire formats against frames worked out by hand.
#include "tools/txsim/protocol.h"

#include "bytes.h"

#include <gtest/gtest.h>

namespace txsim {
namespace {

// Checks the encoders and decoders of the simulator's messages against byte strings written out by
// hand, so that an encoder and a decoder sharing one mistake cannot agree with each other.
// Readings go out through the telemetry frame and the status reply; set-points, status requests
// and addresses come in and are decoded, with std::nullopt for a malformed set-point frame or
// request. The last suite turns decoded commands into the lines that are printed. The tables hold
// the data and the test bodies stay the same for every case.
struct FrameCase {
    const char* name;
    Readings readings;
    std::string frame;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class TxsimTelemetryFrame : public testing::TestWithParam<FrameCase> {};

// The size is asserted first, so a missing or extra byte is reported as a length and not as a long
// difference between two binary strings.
TEST_P(TxsimTelemetryFrame, EncodesEveryFieldHighByteFirst) {
    const std::string frame = encodeTelemetryFrame(GetParam().readings);
    ASSERT_EQ(frame.size(), kTelemetryFrameSize);
    EXPECT_EQ(frame, GetParam().frame);
}

// Frames are 24 bytes: two-byte numbers, one byte each for on air and locked, then CR LF. In the
// first case 31, 65 is 31 * 256 + 65 = 8001 and 195, 80 is 50000. The last case has 256 as 1, 0
// next to 1 as 0, 1, which swapped bytes would exchange.
INSTANTIATE_TEST_SUITE_P(
    Cases, TxsimTelemetryFrame,
    testing::Values(
        // 08001 on air, 87.50 MHz unlocked, 5000.0 W / 875.0 W, 32.2 C, 149.0 V, 7.2 A, 9 %, 100 / 99.
        FrameCase{"worked",
                  {8001, true, 8750, false, 50000, 8750, 322, 1490, 72, 9, 100, 99},
                  bytes({31, 65, 1, 34, 46, 0, 195, 80, 34, 46, 1, 66, 5, 210, 0, 72, 0, 9, 0, 100, 0, 99, 13, 10})},
        FrameCase{"zeros", {}, bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 13, 10})},
        FrameCase{"locked_and_limits",
                  {32767, false, 10800, true, 65535, 256, 1, 65535, 65535, 32767, 255, 32767},
                  bytes({127, 255, 0,   42,  48,  1,   255, 255, 1,   0,   0,  1,
                         255, 255, 255, 255, 127, 255, 0,   255, 127, 255, 13, 10})}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReplyCase {
    const char* name;
    Readings readings;
    std::string reply;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class TxsimStatusReply : public testing::TestWithParam<ReplyCase> {};

// Fixed widths let a reader find a group by its position, so the length is checked before the
// text.
TEST_P(TxsimStatusReply, WritesZeroPaddedGroupsOfFixedWidth) {
    const std::string reply = encodeStatusReply(GetParam().readings);
    ASSERT_EQ(reply.size(), kStatusReplySize);
    EXPECT_EQ(reply, GetParam().reply);
}

// The groups are 5, 1, 5, 1 and 4 digits wide, then seven of 3; with eleven spaces that makes 48
// characters and no line end. In the last case 50000 is held at 9999 and 1234 at 999, so the
// groups after them do not shift.
INSTANTIATE_TEST_SUITE_P(
    Cases, TxsimStatusReply,
    testing::Values(ReplyCase{"example",
                              {12, true, 9870, true, 500, 12, 325, 480, 105, 85, 72, 70},
                              "00012 1 09870 1 0500 012 325 480 105 085 072 070"},
                    ReplyCase{"off_air_unlocked", {}, "00000 0 00000 0 0000 000 000 000 000 000 000 000"},
                    // Too wide for its group: the group's largest number, never a longer group.
                    ReplyCase{"held_at_group_limits",
                              {65535, true, 10800, true, 50000, 1000, 1234, 1490, 4000, 1000, 100, 999},
                              "65535 1 10800 1 9999 999 999 999 999 999 100 999"}),
    [](const auto& info) { return std::string(info.param.name); });

// Shared by the serial and the network suite. An empty expected value means that the frame must be
// refused. The member bytes hides the helper of the same name just inside this struct; the tables
// below still call the helper.
struct SetpointCase {
    const char* name;
    std::string bytes;
    std::optional<Setpoints> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SetpointCase& c, std::ostream* os) { *os << c.name; }

class TxsimSerialSetpoints : public testing::TestWithParam<SetpointCase> {};

TEST_P(TxsimSerialSetpoints, Decodes) { EXPECT_EQ(decodeSerialSetpoints(GetParam().bytes), GetParam().expected); }

// A good frame is 9 bytes: S, the digit 0 or 1, two bytes each of frequency and forward power, one
// byte each of reflected power and temperature, then CR. 0x268E is 9870 and 0x270F is 9999. The
// refused frames differ from the first one in a single point, so a failure tells which check is
// missing. The trailing LF in the long one must not be tolerated.
INSTANTIATE_TEST_SUITE_P(
    Cases, TxsimSerialSetpoints,
    testing::Values(
        SetpointCase{"on", "S1" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50, 13}), Setpoints{true, 9870, 1000, 100, 50}},
        SetpointCase{"off_limits", "S0" + bytes({0x2A, 0x30, 0x27, 0x0F, 255, 40, 13}),
                     Setpoints{false, 10800, 9999, 255, 40}},
        SetpointCase{"no_cr", "S1" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50, 10}), std::nullopt},
        SetpointCase{"power_byte_not_0_or_1", "S2" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50, 13}), std::nullopt},
        SetpointCase{"not_s", "T1" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50, 13}), std::nullopt},
        SetpointCase{"short", "S1" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 13}), std::nullopt},
        SetpointCase{"long", "S1" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50, 13, 10}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class TxsimNetworkSetpoints : public testing::TestWithParam<SetpointCase> {};

TEST_P(TxsimNetworkSetpoints, Decodes) { EXPECT_EQ(decodeNetworkSetpoints(GetParam().bytes), GetParam().expected); }

// Same fields as on the serial line, but after the head "=v91" and with CR LF at the end, 13 bytes
// in all. 0x222E is 8750. The serial frame must be refused here, as the two forms are not
// interchangeable.
INSTANTIATE_TEST_SUITE_P(
    Cases, TxsimNetworkSetpoints,
    testing::Values(
        SetpointCase{"on", "=v911" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50, 13, 10}),
                     Setpoints{true, 9870, 1000, 100, 50}},
        SetpointCase{"off", "=v910" + bytes({0x22, 0x2E, 0x00, 0x00, 0, 45, 13, 10}), Setpoints{false, 8750, 0, 0, 45}},
        SetpointCase{"serial_frame", "S1" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50, 13}), std::nullopt},
        SetpointCase{"cr_without_lf", "=v911" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50, 13, 13}), std::nullopt},
        SetpointCase{"other_head", "=v921" + bytes({0x26, 0x8E, 0x03, 0xE8, 100, 50, 13, 10}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TxsimStatusRequestDecode, ReadsTheInstallationAddressAndNumber) {
    const std::string request = "=vS" + bytes({192, 168, 1, 20, 0x13, 0x88}) + "\r\n     ";
    EXPECT_EQ(decodeStatusRequest(request), (StatusRequest{{192, 168, 1, 20}, 5000}));
    // One byte short, then the right length with a wrong last byte, then another head: length,
    // padding and head are checked separately.
    EXPECT_EQ(decodeStatusRequest(request.substr(0, 15)), std::nullopt);
    EXPECT_EQ(decodeStatusRequest(request.substr(0, 15) + "x"), std::nullopt);
    EXPECT_EQ(decodeStatusRequest("=vT" + request.substr(3)), std::nullopt);
}

// 0xFFFE must come out as 65534, not as a negative number. The decoder takes the full 16 bits; the
// limit of 32767 is applied later, when the reading model is given its identifier.
TEST(TxsimAddressDecode, HighByteFirst) {
    EXPECT_EQ(decodeAddress(bytes({0x01, 0x02})), 258);
    EXPECT_EQ(decodeAddress(bytes({0xFF, 0xFE})), 65534);
}

// There is no name field: the expected line describes the case well enough, and the suite below
// numbers its cases.
struct DescribeCase {
    Command command;
    std::string line;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DescribeCase& c, std::ostream* os) { *os << c.line; }

class TxsimDescribe : public testing::TestWithParam<DescribeCase> {};

TEST_P(TxsimDescribe, PrintsOneLine) { EXPECT_EQ(describe(GetParam().command), GetParam().line); }

// The frequency is printed with two decimals and a padded fraction, so 5 becomes 0.05 and not 0.5.
// Junk is shown in hex because it may hold control characters: 0x0A would otherwise break the
// line. For long junk the count gives the full length while the dump stops early and ends in dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, TxsimDescribe,
    testing::Values(
        DescribeCase{Setpoints{true, 9870, 1000, 100, 50},
                     "setpoints power=ON freq=98.70 forward=1000 reflect=100 temp=50"},
        DescribeCase{Setpoints{false, 8700, 0, 0, 40}, "setpoints power=OFF freq=87.00 forward=0 reflect=0 temp=40"},
        DescribeCase{Setpoints{true, 5, 9999, 255, 255},
                     "setpoints power=ON freq=0.05 forward=9999 reflect=255 temp=255"},
        DescribeCase{AddressFrame{258}, "address 258"},
        DescribeCase{StatusRequest{{10, 0, 0, 7}, 65535}, "status 10.0.0.7:65535"},
        DescribeCase{Junk{bytes({0x0A})}, "junk 1 byte: 0a"},
        DescribeCase{Junk{std::string(40, 'S')},
                     "junk 40 bytes: 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 "
                     "53 53 53 53 53 53 ..."}));

}  // namespace
}  // namespace txsim
