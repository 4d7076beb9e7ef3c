// The steps a user types for txwatch-export: one of 1s, 1m, 1h or refused. (Its times are the
// tools' common times, fuzzed in time_args_fuzz.cpp.)
#include "station/history/time_args.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto step = txw::history::parseStep(text);
    FUZZ_CHECK(!step || *step == 1 || *step == 60 || *step == 3600);
    return 0;
}
