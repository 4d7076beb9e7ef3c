// The set-point checks in their order and the bytes of the serial and network frames.
#include "station/setpoints/setpoint_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace txw {
namespace {

// Appending value by value keeps zero bytes, and the cast lets values above 127 through as raw
// bytes.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int v : values) text += static_cast<char>(v);
    return text;
}

// A panel that passes every check: ON, 98.70 MHz, 500 W, 5 W, 45 C.
SetpointInput goodPanel() { return {0, "98.70", "500", "5", "45"}; }

// The expected value is either the whole serial frame or the refusal.
struct FrameCase {
    const char* name;
    SetpointInput input;
    std::variant<std::string, SetpointRefusal> expected;
};

// The member pointer names the text field to change, so a case differs from goodPanel() in that
// field alone. The option is a number and has its own helper, withOption().
SetpointInput with(std::string SetpointInput::*field, std::string text) {
    SetpointInput input = goodPanel();
    input.*field = text;
    return input;
}

SetpointInput withOption(int option) {
    SetpointInput input = goodPanel();
    input.option = option;
    return input;
}

// The whole frame of goodPanel() with one field's bytes replaced.
std::string frameWith(std::string freq, std::string forward = bytes({0x01, 0xF4}), std::string reflect = bytes({5}),
                      std::string temp = bytes({45})) {
    // The digit 1 after "S" stands for option 0, power on; the frame for option 1 starts with
    // "S0". The parts add up to 9 bytes: 2 + 2 + 2 + 1 + 1 + 1.
    return "S1" + freq + forward + reflect + temp + "\r";
}
// The frequency is sent in hundredths, high byte first: 98.70 becomes 9870, or 0x268E.
const std::string kFreq9870 = bytes({0x26, 0x8E});
std::string forwardBytes(int hi, int lo) { return frameWith(kFreq9870, bytes({hi, lo})); }
// The forward bytes 0x01 and 0xF4 are the 500 of goodPanel().
std::string reflectByte(int b) { return frameWith(kFreq9870, bytes({0x01, 0xF4}), bytes({b})); }
std::string tempByte(int b) { return frameWith(kFreq9870, bytes({0x01, 0xF4}), bytes({5}), bytes({b})); }
SetpointRefusal refused(const char* message) { return {message}; }

// Limits are checked in single precision before rounding to whole numbers. So forward 9999.4 is
// refused, while 9999.0001 has no single-precision value of its own and passes as 9999. Likewise
// reflect 99.6 is sent as 100, but 100.4 is refused. Ties go to even: 100.125 gives 10012.5, sent
// as 10012 (0x271C), and 100.375 gives 10037.5, sent as 10038 (0x2736). For 87.005001 the exact
// product 8700.5001 would round up, but in single precision it is 8700.5 and goes to 8700
// (0x21FC). Forward -0.4 is refused although it would round to zero.
const FrameCase kFrameCases[] = {
    {"GoodPanel", goodPanel(), frameWith(kFreq9870)},
    {"OffOption", withOption(1), "S0" + kFreq9870 + bytes({0x01, 0xF4, 5, 45}) + "\r"},
    {"NoOption", withOption(-1), refused(kNoPowerOptionText)},
    {"NoOptionComesBeforeABadFrequency", {-1, "50", "500", "5", "45"}, refused(kNoPowerOptionText)},
    // frequency
    {"Freq87", with(&SetpointInput::freq, "87"), frameWith(bytes({0x21, 0xFC}))},
    {"Freq108", with(&SetpointInput::freq, "108"), frameWith(bytes({0x2A, 0x30}))},
    {"Freq8699", with(&SetpointInput::freq, "86.99"), refused(kFrequencyRangeText)},
    {"Freq10801", with(&SetpointInput::freq, "108.01"), refused(kFrequencyRangeText)},
    {"FreqEmptyIsZero", with(&SetpointInput::freq, ""), refused(kFrequencyRangeText)},
    {"FreqNoNumber", with(&SetpointInput::freq, "FM 98"), refused(kFrequencyRangeText)},
    {"FreqTrailingText", with(&SetpointInput::freq, " 98.70 MHz"), frameWith(kFreq9870)},
    {"FreqSinglePrecisionTop", with(&SetpointInput::freq, "108.000001"), frameWith(bytes({0x2A, 0x30}))},
    // ties go to the even neighbour, and the product is taken in single precision
    {"FreqTieDown", with(&SetpointInput::freq, "100.125"), frameWith(bytes({0x27, 0x1C}))},
    {"FreqTieUp", with(&SetpointInput::freq, "100.375"), frameWith(bytes({0x27, 0x36}))},
    {"FreqSingleProductTies", with(&SetpointInput::freq, "87.005001"), frameWith(bytes({0x21, 0xFC}))},
    // forward power target
    {"Forward9999", with(&SetpointInput::forward, "9999"), forwardBytes(0x27, 0x0F)},
    {"Forward99994", with(&SetpointInput::forward, "9999.4"), refused(kForwardMaxText)},
    {"Forward10000", with(&SetpointInput::forward, "10000"), refused(kForwardMaxText)},
    {"ForwardSinglePrecision", with(&SetpointInput::forward, "9999.0001"), forwardBytes(0x27, 0x0F)},
    {"ForwardEmptyIsZero", with(&SetpointInput::forward, ""), forwardBytes(0, 0)},
    {"ForwardTieToEven", with(&SetpointInput::forward, "2.5"), forwardBytes(0, 2)},
    {"ForwardHugeNumber", with(&SetpointInput::forward, std::string(400, '9')), refused(kForwardMaxText)},
    {"ForwardNegative", with(&SetpointInput::forward, "-1"), refused(kForwardTargetText)},
    {"ForwardSlightlyNegative", with(&SetpointInput::forward, "-0.4"), refused(kForwardTargetText)},
    {"ForwardHugeNegative", with(&SetpointInput::forward, "-" + std::string(400, '9')), refused(kForwardTargetText)},
    // reflected power target
    {"Reflect100", with(&SetpointInput::reflect, "100"), reflectByte(100)},
    {"Reflect996", with(&SetpointInput::reflect, "99.6"), reflectByte(100)},
    {"Reflect1004", with(&SetpointInput::reflect, "100.4"), refused(kReflectMaxText)},
    {"ReflectNegative", with(&SetpointInput::reflect, "-5"), refused(kReflectTargetText)},
    // temperature protection
    {"Temp40", with(&SetpointInput::temp, "40"), tempByte(40)},
    {"Temp50", with(&SetpointInput::temp, "50"), tempByte(50)},
    {"Temp399", with(&SetpointInput::temp, "39.9"), refused(kTempProtectionText)},
    {"Temp501", with(&SetpointInput::temp, "50.1"), refused(kTempProtectionText)},
    // the first failing check wins; a negative target is refused before the later fields
    {"BadFreqBeforeNegativeForward", {0, "50", "-1", "5", "45"}, refused(kFrequencyRangeText)},
    {"NegativeForwardBeforeBadReflect", {0, "98.7", "-1", "200", "45"}, refused(kForwardTargetText)},
    {"NegativeReflectBeforeBadTemp", {0, "98.7", "500", "-1", "60"}, refused(kReflectTargetText)},
    {"TooMuchForwardBeforeBadTemp", {0, "98.7", "10000", "5", "60"}, refused(kForwardMaxText)},
};

// Cases print as their names in test logs.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class SetpointFrameRules : public testing::TestWithParam<FrameCase> {};

// The kind of result is asserted before its content is read, because std::get on the wrong kind
// throws and would hide the reason. When a frame was expected, the refusal's message is printed
// with the failure.
TEST_P(SetpointFrameRules, BuildsTheFrameOrRefuses) {
    const FrameCase& c = GetParam();
    const auto result = buildSetpointFrame(c.input);
    if (const auto* frame = std::get_if<std::string>(&c.expected)) {
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << std::get<SetpointRefusal>(result).message;
        EXPECT_EQ(std::get<std::string>(result), *frame);
        // The length is checked apart from the content, so an expected frame built wrongly by the
        // helpers is noticed too.
        EXPECT_EQ(std::get<std::string>(result).size(), 9u);
    } else {
        ASSERT_TRUE(std::holds_alternative<SetpointRefusal>(result));
        EXPECT_EQ(std::get<SetpointRefusal>(result), std::get<SetpointRefusal>(c.expected));
    }
}

// The case names become part of the test names, so they must be unique and hold letters, digits or
// underscores, without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, SetpointFrameRules, testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetpointFrameTexts, ThaiMessagesAreUtf8AsShown) {
    // Spelled out as bytes, so the expected text does not depend on how this source file is
    // encoded.
    EXPECT_EQ(std::string(kFrequencyRangeText),
              "\xE0\xB8\x84\xE0\xB8\xA7\xE0\xB8\xB2\xE0\xB8\xA1\xE0\xB8\x96\xE0\xB8\xB5\xE0\xB9\x88"
              "\xE0\xB9\x84\xE0\xB8\xA1\xE0\xB9\x88\xE0\xB8\x96\xE0\xB8\xB9\xE0\xB8\x81\xE0\xB8\x95"
              "\xE0\xB9\x89\xE0\xB8\xAD\xE0\xB8\x87");
    EXPECT_EQ(std::string(kReflectMaxText), "REFLECT \xE0\xB9\x80\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB8\x99 [MAX 100 W]");
}

TEST(NetworkSetpointFrame, CarriesTheSerialBytesBetweenHeaderAndLineFeed) {
    // Both power options are tried, because their digit is the one header character that changes
    // between them.
    for (const int option : {0, 1}) {
        const std::string serial = std::get<std::string>(buildSetpointFrame(withOption(option)));
        // The network frame drops the serial "S", puts "=v91" in its place, keeps everything from
        // the option digit to the carriage return and adds a line feed: 9 - 1 + 4 + 1 = 13 bytes.
        const std::string expected =
            std::string("=v91") + (option == 0 ? "1" : "0") + kFreq9870 + bytes({0x01, 0xF4, 5, 45}) + "\r\n";
        EXPECT_EQ(networkSetpointFrame(serial), expected);
        EXPECT_EQ(networkSetpointFrame(serial).size(), 13u);
    }
}

}  // namespace
}  // namespace txw
