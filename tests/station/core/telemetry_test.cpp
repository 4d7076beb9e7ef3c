// Decoding the transmitter's frames and collecting them from the serial line.
#include "station/core/telemetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace txw {
namespace {

// Checks decodeTelemetryFrame on single frames of 24 bytes and TelemetryIntake on the way to them,
// where chunks are collected until a read ends in CR LF. Most tests start from one worked frame
// and change bytes, cut it up or join it with others. Parameter tables hold the field limits and
// the ways a stream can be split. The last group compares the bounded intake with a simple
// collector without a bound, fed with the same random chunks, and then sends it megabytes without
// a line end.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values) text += static_cast<char>(v);
    return text;
}

// The worked example: identifier 8001, on air, 87.50 MHz, unlocked, 5000.0 W forward, ...
const std::string kFrame =
    bytes({31, 65, 1, 34, 46, 0, 195, 80, 34, 46, 1, 66, 5, 210, 0, 72, 0, 9, 0, 100, 0, 99, 13, 10});

// Positions count from 1, so the high byte goes to index position - 1 and the low byte next to it.
// Position 4, for example, sets indexes 3 and 4, which hold the frequency.
std::string frameWith(std::size_t position, int high, int low) {
    std::string frame = kFrame;
    frame[position - 1] = static_cast<char>(high);
    frame[position] = static_cast<char>(low);
    return frame;
}

TEST(DecodeTelemetryFrame, WorkedExample) {
    TxStatus status;
    decodeTelemetryFrame(kFrame, status);
    // 31 * 256 + 65 = 8001, padded to five digits.
    EXPECT_EQ(status.idText, "08001");
    EXPECT_TRUE(status.onAir);
    EXPECT_EQ(status.frequencyText, "87.50");
    EXPECT_FALSE(status.frequencyLocked);
    // 195 * 256 + 80 = 50000 tenths of a watt. A high byte above 127 is accepted here, while the
    // identifier refuses it.
    EXPECT_EQ(status.forwardText, "5000.0");
    EXPECT_EQ(status.reflectedText, "875.0");
    EXPECT_EQ(status.temperatureText, "32.2");
    EXPECT_EQ(status.voltageText, "149.0");
    EXPECT_EQ(status.currentText, "7.2");
    EXPECT_EQ(status.modulationText, "9");
    EXPECT_EQ(status.audioLeftText, "100");
    EXPECT_EQ(status.audioRightText, "99");
    EXPECT_TRUE(status.raw.valid);
    EXPECT_TRUE(status.raw.idValid);
}

struct FieldCase {
    const char* name;
    // Place of the high byte in the frame, counted from 1. The low byte follows it.
    std::size_t position;
    int high, low;
    // Names the member of TxStatus that the two bytes decode into, so one test body serves every
    // field.
    std::string TxStatus::*field;
    const char* text;  // nullptr: the field keeps its previous text
    // Lets GoogleTest print the row's name in place of the raw bytes of the struct.
    friend void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }
};

class FrameField : public ::testing::TestWithParam<FieldCase> {};

// Every text gets a value that no frame can produce, so a field that kept its text is told apart
// from one that was decoded or cleared.
TxStatus previousReadings() {
    TxStatus status;
    for (std::string TxStatus::*field :
         {&TxStatus::idText, &TxStatus::frequencyText, &TxStatus::forwardText, &TxStatus::reflectedText,
          &TxStatus::temperatureText, &TxStatus::voltageText, &TxStatus::currentText, &TxStatus::modulationText,
          &TxStatus::audioLeftText, &TxStatus::audioRightText}) {
        status.*field = "previous";
    }
    return status;
}

// Compares the flags as well as the texts, so that a change spilling over into another field is
// noticed.
void expectSameReadings(const TxStatus& got, const TxStatus& expected) {
    EXPECT_EQ(got.idText, expected.idText);
    EXPECT_EQ(got.frequencyText, expected.frequencyText);
    EXPECT_EQ(got.forwardText, expected.forwardText);
    EXPECT_EQ(got.reflectedText, expected.reflectedText);
    EXPECT_EQ(got.temperatureText, expected.temperatureText);
    EXPECT_EQ(got.voltageText, expected.voltageText);
    EXPECT_EQ(got.currentText, expected.currentText);
    EXPECT_EQ(got.modulationText, expected.modulationText);
    EXPECT_EQ(got.audioLeftText, expected.audioLeftText);
    EXPECT_EQ(got.audioRightText, expected.audioRightText);
    EXPECT_EQ(got.onAir, expected.onAir);
    EXPECT_EQ(got.frequencyLocked, expected.frequencyLocked);
    EXPECT_EQ(got.raw.valid, expected.raw.valid);
    EXPECT_EQ(got.raw.idValid, expected.raw.idValid);
}

// Each field is decoded on its own: changing its bytes changes only that field, and a
// refused field leaves the rest of the frame decoded and its values valid (a refused
// identifier is not valid).
TEST_P(FrameField, DecodesOrKeepsThePreviousText) {
    const FieldCase& c = GetParam();
    // The expectation is the worked frame decoded in full, with only the field under test replaced
    // afterwards.
    TxStatus expected = previousReadings();
    decodeTelemetryFrame(kFrame, expected);
    // A refused field keeps "previous" and not the worked frame's text, because the status under
    // test sees only the altered frame.
    expected.*c.field = c.text ? c.text : "previous";
    if (c.field == &TxStatus::idText && !c.text) expected.raw.idValid = false;

    TxStatus status = previousReadings();
    decodeTelemetryFrame(frameWith(c.position, c.high, c.low), status);
    expectSameReadings(status, expected);
}

// The rows sit on the limits of the two kinds of field. Identifier, temperature and modulation,
// for example, refuse a high byte of 128 or more: 127, 255 gives 32767 and 128, 0 is refused.
// Powers, voltage and current take the full range, so 255, 255 as forward power is 65535 tenths,
// or 6553.5.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameField,
    ::testing::Values(FieldCase{"IdZero", 1, 0, 0, &TxStatus::idText, "00000"},
                      FieldCase{"IdHighest", 1, 127, 255, &TxStatus::idText, "32767"},
                      FieldCase{"IdHighByte128", 1, 128, 0, &TxStatus::idText, nullptr},
                      FieldCase{"FreqRaw5", 4, 0, 5, &TxStatus::frequencyText, "0.05"},
                      FieldCase{"FreqRaw100", 4, 0, 100, &TxStatus::frequencyText, "1.00"},
                      FieldCase{"FreqHighByte255", 4, 255, 255, &TxStatus::frequencyText, nullptr},
                      FieldCase{"ForwardRaw0", 7, 0, 0, &TxStatus::forwardText, "0.0"},
                      FieldCase{"ForwardFullRange", 7, 255, 255, &TxStatus::forwardText, "6553.5"},
                      FieldCase{"ReflectFullRange", 9, 128, 0, &TxStatus::reflectedText, "3276.8"},
                      FieldCase{"TempRaw7", 11, 0, 7, &TxStatus::temperatureText, "0.7"},
                      FieldCase{"TempHighByte200", 11, 200, 1, &TxStatus::temperatureText, nullptr},
                      FieldCase{"VoltFullRange", 13, 200, 0, &TxStatus::voltageText, "5120.0"},
                      FieldCase{"CurrentFullRange", 15, 255, 0, &TxStatus::currentText, "6528.0"},
                      FieldCase{"ModHighest", 17, 127, 255, &TxStatus::modulationText, "32767"},
                      FieldCase{"ModHighByte128", 17, 128, 0, &TxStatus::modulationText, nullptr},
                      FieldCase{"LeftHighByte128", 19, 128, 0, &TxStatus::audioLeftText, nullptr},
                      FieldCase{"RightZero", 21, 0, 0, &TxStatus::audioRightText, "0"},
                      FieldCase{"RightHighByte129", 21, 129, 0, &TxStatus::audioRightText, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeTelemetryFrame, StateBytesMeanOnOnlyWhenOne) {
    for (int value : {0, 1, 2, 255}) {
        std::string frame = kFrame;
        // Index 2 holds the on-air state and index 5 the frequency lock.
        frame[2] = static_cast<char>(value);
        frame[5] = static_cast<char>(value);
        TxStatus status;
        // Both flags start as true, so the values 0, 2 and 255 have to clear them actively.
        status.onAir = status.frequencyLocked = true;
        decodeTelemetryFrame(frame, status);
        EXPECT_EQ(status.onAir, value == 1) << value;
        EXPECT_EQ(status.frequencyLocked, value == 1) << value;
    }
}

TEST(DecodeTelemetryFrame, NulBytesAreValues) {
    TxStatus status;
    // The frame must be handled by its length, since a NUL does not end it. The zeros also show
    // the formats: two decimals for the frequency, one for the power, none for the audio level.
    decodeTelemetryFrame(bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 13, 10}), status);
    EXPECT_EQ(status.idText, "00000");
    EXPECT_EQ(status.frequencyText, "0.00");
    EXPECT_EQ(status.reflectedText, "0.0");
    EXPECT_EQ(status.audioLeftText, "0");
}

TEST(DecodeTelemetryFrame, OtherLengthsChangeNothing) {
    TxStatus status;
    // One byte too few, and below it exactly two frames in one string: both are refused as a
    // whole.
    decodeTelemetryFrame(kFrame.substr(0, 23), status);
    decodeTelemetryFrame(kFrame + kFrame, status);
    EXPECT_EQ(status.idText, "");
    EXPECT_FALSE(status.raw.valid);
}

// Feeds `chunks` one notification each; returns how many frames were decoded.
int feed(TelemetryIntake& intake, const std::vector<std::string>& chunks, TxStatus& status,
         int commEvent = kCommEventReceive) {
    // onComm returns true for a chunk that completed a frame, which adds 1 to the count.
    int decoded = 0;
    for (const std::string& chunk : chunks) decoded += intake.onComm(commEvent, chunk, status);
    return decoded;
}

// One way of cutting the stream: each string is a single read, and decoded is the number of frames
// that should come out.
struct IntakeCase {
    const char* name;
    std::vector<std::string> chunks;
    int decoded;
    friend void PrintTo(const IntakeCase& c, std::ostream* os) { *os << c.name; }
};

class Intake : public ::testing::TestWithParam<IntakeCase> {};

TEST_P(Intake, RecognisesOnlyTerminatedLinesOf24) {
    TelemetryIntake intake;
    TxStatus status;
    EXPECT_EQ(feed(intake, GetParam().chunks, status), GetParam().decoded);
    // The status becomes valid only through a decoded frame, so dropped lines must leave it
    // untouched.
    EXPECT_EQ(status.raw.valid, GetParam().decoded > 0);
}

// A line is judged only when a read ends in CR LF. A 14-byte head plus a frame makes 38 bytes and
// is dropped, so only the third read decodes. With a CR LF inside a frame, the lines of 7 and 17
// bytes are both dropped. With the split after 23 bytes the CR waits in the buffer until the LF
// arrives.
INSTANTIATE_TEST_SUITE_P(
    Table, Intake,
    ::testing::Values(
        IntakeCase{"WholeFrame", {kFrame}, 1},
        IntakeCase{"TenTenFour", {kFrame.substr(0, 10), kFrame.substr(10, 10), kFrame.substr(20)}, 1},
        IntakeCase{"TwoFramesInOneRead", {kFrame + kFrame}, 0},
        IntakeCase{"TwentyThreeThenCrLf", {kFrame.substr(0, 21) + "\r\n"}, 0},
        IntakeCase{"TailOfAFrameThenAFrame", {kFrame.substr(14), kFrame}, 1},
        IntakeCase{"HeadOfAFrameSwallowsTheNext", {kFrame.substr(0, 14), kFrame, kFrame}, 1},
        IntakeCase{"CrLfInsideAFrameEndsAReadEarly", {kFrame.substr(0, 5) + "\r\n", kFrame.substr(7), kFrame}, 1},
        IntakeCase{"CrLfSplitAcrossReads", {kFrame.substr(0, 23), kFrame.substr(23)}, 1},
        IntakeCase{"EmptyReads", {"", kFrame, ""}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IntakeEvents, EventCodesOtherThanTwoChangeNothing) {
    TelemetryIntake intake;
    TxStatus status;
    for (int code : {0, 1, 3, 1001, -1}) {
        EXPECT_FALSE(intake.onComm(code, kFrame, status)) << code;
        // The chunk is a complete frame, so this shows that its bytes are not even stored.
        EXPECT_EQ(intake.buffered(), 0u) << code;
    }
    EXPECT_FALSE(status.raw.valid);
    // The collected half frame survives an unrelated notification.
    intake.onComm(kCommEventReceive, kFrame.substr(0, 12), status);
    // Had these 12 bytes been stored, the line would have been completed here, and the same bytes
    // sent again below would stand alone and give no frame.
    intake.onComm(1, kFrame.substr(12), status);
    EXPECT_TRUE(intake.onComm(kCommEventReceive, kFrame.substr(12), status));
}

// The unbounded collector the bound must be indistinguishable from.
struct UnboundedIntake {
    std::string buffer;
    bool onComm(std::string_view chunk) {
        buffer.append(chunk);
        // The length is checked first, because size() - 2 would wrap round on a shorter buffer.
        if (buffer.size() < 2 || buffer.compare(buffer.size() - 2, 2, "\r\n") != 0) return false;
        // The length has to be judged before the buffer is cleared. Every terminated line empties
        // it, frame or not.
        const bool frame = buffer.size() == kFrameLength;
        buffer.clear();
        return frame;
    }
};

// Random streams of frames, frame halves, line ends and long lines, read in random pieces:
// three reads in five end where a piece ends (so that frames arrive whole and decode), the
// others split the stream anywhere. The bounded intake must say "frame" exactly when the
// unbounded one does, and the streams must really carry frames, also after a long line.
TEST(IntakeBound, BehavesAsAnUnboundedCollectorOnRandomLineNoise) {
    // The seed is fixed and the numbers are used directly with %, so every run gets the same
    // streams and a failure can be repeated.
    std::mt19937 random(20240305);
    // The whole frame is listed three times to make it more frequent, 3 of 11 pieces. The long
    // pieces push the intake towards its bound, and the one ending in CR checks that a line end
    // still counts when its LF comes in a later piece.
    const std::string pieces[] = {kFrame,
                                  kFrame,
                                  kFrame,
                                  kFrame.substr(0, 11),
                                  kFrame.substr(11),
                                  "\r",
                                  "\n",
                                  "\r\n",
                                  std::string(5000, 'x'),
                                  std::string(4094, 'y') + "\r",
                                  std::string(TelemetryIntake::kBufferBound, 'z')};
    // These two counts guard against a test that passes because hardly any frame was ever
    // recognised.
    int roundsWithFrames = 0, framesAfterALongLine = 0;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        std::string stream;
        std::vector<std::size_t> pieceEnds;
        std::size_t firstLongEnd = std::string::npos;
        for (int i = 0; i < 30; ++i) {
            const std::string& piece = pieces[random() % std::size(pieces)];
            stream += piece;
            pieceEnds.push_back(stream.size());
            // Remembers where the first piece at least as long as the bound ends. If a round has
            // none, the value stays npos and no position lies beyond it.
            if (piece.size() >= TelemetryIntake::kBufferBound && firstLongEnd == std::string::npos)
                firstLongEnd = stream.size();
        }
        TelemetryIntake bounded;
        UnboundedIntake reference;
        TxStatus status;
        std::size_t at = 0;
        int frames = 0;
        while (at < stream.size()) {
            std::size_t end = 0;
            switch (random() % 5) {
            case 0:
            case 1:
            case 2:
                // Reads up to the next piece end strictly after the current position. There is one
                // for sure, because the last piece end is the stream's size and the loop runs only
                // below that.
                end = *std::upper_bound(pieceEnds.begin(), pieceEnds.end(), at);
                break;
            case 3:
                // The + 1 makes each read at least one byte long, so the loop moves forward.
                end = at + 1 + random() % 30;
                break;
            default:
                end = at + 1 + random() % 6000;
                break;
            }
            // A random end may lie beyond the stream and is cut back to it.
            const std::size_t length = std::min(end, stream.size()) - at;
            const std::string_view chunk = std::string_view(stream).substr(at, length);
            const bool frame = reference.onComm(chunk);
            // The comparison is made after every read, so a failure names the round and the
            // position where the two collectors first differ.
            ASSERT_EQ(bounded.onComm(kCommEventReceive, chunk, status), frame) << "round " << round << " at " << at;
            ASSERT_LE(bounded.buffered(), TelemetryIntake::kBufferBound);
            at += length;
            frames += frame;
            // at has already moved past this read, so the test asks whether the frame ended behind
            // the long piece.
            if (frame && at > firstLongEnd) ++framesAfterALongLine;
        }
        EXPECT_EQ(bounded.framesDecoded(), static_cast<std::uint64_t>(frames));
        roundsWithFrames += frames > 0;
    }
    // At least 100 of the 200 rounds must contain a frame. The next check counts frames, not
    // rounds, and wants more than 100 of them after a long piece.
    EXPECT_GE(roundsWithFrames, kRounds / 2);
    EXPECT_GT(framesAfterALongLine, kRounds / 2);
}

TEST(IntakeBound, MegabytesWithoutCrLfStayBoundedAndTheNextFrameDecodes) {
    TelemetryIntake intake;
    TxStatus status;
    const std::string noise(64 * 1024, 'A');
    // 64 chunks of 64 KiB make 4 MiB without a line end, and the bound is checked after each
    // chunk.
    for (int i = 0; i < 64; ++i) {
        ASSERT_FALSE(intake.onComm(kCommEventReceive, noise, status));
        ASSERT_LE(intake.buffered(), TelemetryIntake::kBufferBound);
    }
    EXPECT_FALSE(intake.onComm(kCommEventReceive, kFrame, status));  // ends the long line
    // The CR LF of the frame before has closed the long line, so this one starts with an empty
    // buffer.
    EXPECT_TRUE(intake.onComm(kCommEventReceive, kFrame, status));
    EXPECT_EQ(status.idText, "08001");
}

}  // namespace
}  // namespace txw
