// The dotted-address test and conversion of the host lookups with any text: the test agrees
// with its plain definition (three dots, digits elsewhere), and the conversion gives the
// parts' values, 0.0.0.0 for a text that is not dotted, or the conversion error of the first
// part that has none (13) or is above 255 (6). The call chain is left as found.
#include "station/core/station_error.h"
#include "station/net/host_lookup.h"
#include "station/core/call_chain.h"
#include "tests/fuzz/fuzz_check.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

bool referenceDotted(std::string_view text) {
    return std::count(text.begin(), text.end(), '.') == 3 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

struct Conversion {
    txw::Ipv4Bytes bytes{};
    int error = 0;  // 0: no conversion error
};

// The value of a part's digits, stopping at 256: only whether it fits a byte matters.
unsigned partValue(std::string_view digits) {
    unsigned value = 0;
    for (const char c : digits) value = std::min(value * 10 + unsigned(c - '0'), 256u);
    return value;
}

Conversion expectedConversion(std::string_view text) {
    Conversion expected;
    if (!referenceDotted(text)) return expected;
    for (std::size_t i = 0; i < expected.bytes.size(); ++i) {
        const std::size_t dot = std::min(text.find('.'), text.size());
        const std::string_view part = text.substr(0, dot);
        text.remove_prefix(std::min(dot + 1, text.size()));
        if (part.empty() && i > 0) return {{}, 13};
        const unsigned value = partValue(part);
        if (value > 255) return {{}, txw::kErrOverflow};
        expected.bytes[i] = static_cast<std::uint8_t>(value);
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    txw::callChainReset();
    FUZZ_CHECK(txw::fncIsIPAddress(text) == referenceDotted(text));
    FUZZ_CHECK(txw::callChainLength() == 0);

    const Conversion expected = expectedConversion(text);
    try {
        const txw::Ipv4Bytes bytes = txw::fncIPAddressToLong(text);
        FUZZ_CHECK(expected.error == 0 && bytes == expected.bytes);
        FUZZ_CHECK(txw::callChainLength() == 0);
    } catch (const txw::StationError& e) {
        FUZZ_CHECK(e.number() == expected.error);
    }
    return 0;
}
