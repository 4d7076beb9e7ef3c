// The address write's input check and its 2-byte frame.
#include "station/setpoints/address_frame.h"

#include <gtest/gtest.h>

namespace txw {
namespace {

// The expected value is either the two frame bytes or the refusal, never both.
struct AddressCase {
    const char* name;
    const char* input;
    std::variant<std::string, AddressRefusal> expected;
};

// Building from two chars keeps a zero high byte, which would end a plain C string.
std::string two(int hi, int lo) { return {static_cast<char>(hi), static_cast<char>(lo)}; }
const AddressRefusal kNoData{"No Data for INPUT", "ERROR !!!", true};
const AddressRefusal kInputError{"Input Error", "Error !!!", false};

// Limits apply to the number before rounding, and ties go to the even neighbour. So "1" is refused
// while "1.5" becomes 2, and "65534.6" becomes 0xFFFF while "65535" is refused. The high byte
// comes first: 300 is 0x012C, sent as 01 2C. Blanks alone are an input error, not missing data.
const AddressCase kAddressCases[] = {
    {"Empty", "", kNoData},
    {"One", "1", kInputError},
    {"OneAndAHalf", "1.5", two(0x00, 0x02)},
    {"Two", "2", two(0x00, 0x02)},
    {"TieToEven", "2.5", two(0x00, 0x02)},
    {"TieUpToEven", "3.5", two(0x00, 0x04)},
    {"LeadingBlanks", "  300 units", two(0x01, 0x2C)},
    {"HighByteFirst", "4660", two(0x12, 0x34)},
    {"Largest", "65534", two(0xFF, 0xFE)},
    {"JustBelowTheLimitRoundsUp", "65534.6", two(0xFF, 0xFF)},
    {"Limit", "65535", kInputError},
    {"Negative", "-5", kInputError},
    {"Blanks", "   ", kInputError},
    {"NoNumber", "abc", kInputError},
};

// Cases print as their names in test logs.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class AddressFrameRules : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressFrameRules, BuildsTheFrameOrRefuses) {
    const AddressCase& c = GetParam();
    // Comparing the variants checks which kind of result came back as well as its content.
    EXPECT_EQ(buildAddressFrame(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressFrameRules, testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace txw
