// The export CSV that txsim --replay reads. Any text is either refused with a reason that
// names the line or the missing column, or gives rows in time order within the range asked.
#include "tests/fuzz/fuzz_check.h"
#include "tools/txsim/replay_source.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::int64_t kFrom = 1'797'562'800, kTo = kFrom + 86400;
    const txsim::RecordedRows rows = txsim::parseExportCsv(text, kFrom, kTo);
    if (!rows.error.empty()) {
        FUZZ_CHECK(rows.rows.empty());
        return 0;
    }
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        FUZZ_CHECK(rows.rows[i].t >= kFrom && rows.rows[i].t < kTo);
        if (i > 0) FUZZ_CHECK(rows.rows[i - 1].t <= rows.rows[i].t);
    }
    return 0;
}
