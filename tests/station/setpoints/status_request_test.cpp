// The status request bytes and the installation constants they carry, read from a real
// settings file.
#include "station/setpoints/status_request.h"

#include "station/core/settings_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <vector>

namespace txw {
namespace {

TEST(StatusRequestBytes, SixteenBytesWithTheConstantsAndFiveSpaces) {
    const std::string request = statusRequest(InstallConstants{});
    EXPECT_EQ(request, std::string("=vS\xC0\xA8\x01\x64\x13\x88\r\n     ", 16));
    // Address and port hold zero bytes here, so the expected string needs its explicit length of
    // 16; built from the bare literal it would end after 0x0A.
    const std::string other = statusRequest({{10, 0, 0, 5}, 0xAB00});
    ASSERT_EQ(other.size(), 16u);
    EXPECT_EQ(other, std::string("=vS\x0A\x00\x00\x05\xAB\x00\r\n     ", 16));
}

// One row of stored values and their outcome. An absent key and an empty string differ: absence
// gives the default silently, while "" is a bad value that gives the default and a warning.
struct ConstantsCase {
    const char* name;
    std::optional<const char*> address;  // none: the key is absent
    std::optional<const char*> port;
    InstallConstants expected;
    std::vector<const char*> warnedKeys;
};

const InstallConstants kDefaults{};

const ConstantsCase kConstantsCases[] = {
    {"BothAbsent", std::nullopt, std::nullopt, kDefaults, {}},
    {"TenNet", "10.1.2.3", "0", {{10, 1, 2, 3}, 0}, {}},
    {"OneSevenTwoTopOfRange", "172.31.255.254", "65535", {{172, 31, 255, 254}, 65535}, {}},
    {"OneSevenTwoBottomOfRange", "172.16.0.1", "5001", {{172, 16, 0, 1}, 5001}, {}},
    {"OneNineTwo", "192.168.7.9", "80", {{192, 168, 7, 9}, 80}, {}},
    {"PublicAddress", "8.8.8.8", std::nullopt, kDefaults, {"ReportAddress"}},
    {"JustOutsideOneSevenTwo", "172.32.0.1", std::nullopt, kDefaults, {"ReportAddress"}},
    {"ThreeParts", "192.168.1", std::nullopt, kDefaults, {"ReportAddress"}},
    {"FiveParts", "10.0.0.1.2", std::nullopt, kDefaults, {"ReportAddress"}},
    {"OctetTooBig", "192.168.1.256", std::nullopt, kDefaults, {"ReportAddress"}},
    {"LeadingBlank", " 10.0.0.1", std::nullopt, kDefaults, {"ReportAddress"}},
    {"EmptyAddress", "", std::nullopt, kDefaults, {"ReportAddress"}},
    {"PortTooBig", std::nullopt, "65536", kDefaults, {"ReportPort"}},
    {"PortNegative", std::nullopt, "-1", kDefaults, {"ReportPort"}},
    {"PortWithText", std::nullopt, "50a", kDefaults, {"ReportPort"}},
    {"PortFraction", std::nullopt, "50.5", kDefaults, {"ReportPort"}},
    {"PortZeroStored", "10.0.0.1", "0", {{10, 0, 0, 1}, 0}, {}},
    {"BothBad", "1.2.3.4", "x", kDefaults, {"ReportAddress", "ReportPort"}},
    {"GoodAddressBadPort", "10.9.8.7", "", {{10, 9, 8, 7}, 5000}, {"ReportPort"}},
    // A hand-edited line break must not add a warning line of its own.
    {"LineBreakInAddress", "8.8.8.8\nSettings: all values in range", std::nullopt, kDefaults, {"ReportAddress"}},
};

// Cases print as their names in test logs.
void PrintTo(const ConstantsCase& c, std::ostream* os) { *os << c.name; }

class InstallConstantsFromStore : public testing::TestWithParam<ConstantsCase> {};

// Counts lines, not occurrences: a warning that names its key twice on one line still counts once.
std::size_t linesNaming(const std::string& text, const std::string& key) {
    std::size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) count += line.find(key) != std::string::npos;
    return count;
}

TEST_P(InstallConstantsFromStore, UsesGoodValuesAndWarnsOnceAboutBadOnes) {
    const ConstantsCase& c = GetParam();
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore store(dir.filePath("Vesk.conf"));
    store.write("Setting", "IP", "0.0.0.0");  // a file that exists but may lack the group
    if (c.address) store.write("Install", "ReportAddress", *c.address);
    if (c.port) store.write("Install", "ReportPort", *c.port);

    std::ostringstream warnings;
    EXPECT_EQ(readInstallConstants(store, warnings), c.expected);
    std::size_t lines = 0;
    // The key is a std::string so that std::find compares text with the const char* entries, not
    // pointers.
    for (const std::string key : {"ReportAddress", "ReportPort"}) {
        const bool warned = std::find(c.warnedKeys.begin(), c.warnedKeys.end(), key) != c.warnedKeys.end();
        EXPECT_EQ(linesNaming(warnings.str(), key), warned ? 1u : 0u) << warnings.str();
        lines += warned;
    }
    const std::string text = warnings.str();
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), lines) << text;
}

// The row names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InstallConstantsFromStore, testing::ValuesIn(kConstantsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace txw
