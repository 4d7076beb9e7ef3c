// The times and steps a user types for txwatch-export. A text is either refused with a reason
// or gives fields in range; a refused text never throws. An accepted time written back in the
// same shape reads back to the same instant.
#include "station/history/time_args.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto typed = txw::history::parseTypedTime(text, &why);
    if (!typed) {
        FUZZ_CHECK(!why.empty());
    } else {
        FUZZ_CHECK(typed->year >= 1970 && typed->year <= 9999);
        FUZZ_CHECK(typed->month >= 1 && typed->month <= 12);
        FUZZ_CHECK(typed->day >= 1 && typed->day <= 31);
        FUZZ_CHECK(typed->hour >= 0 && typed->hour <= 23);
        FUZZ_CHECK(typed->minute >= 0 && typed->minute <= 59);
        FUZZ_CHECK(typed->second >= 0 && typed->second <= 59);
        FUZZ_CHECK(typed->millisecond >= 0 && typed->millisecond <= 999);
        FUZZ_CHECK(typed->offsetSeconds >= -18 * 3600 && typed->offsetSeconds <= 18 * 3600);
        if (typed->hasOffset) {
            const int magnitude = typed->offsetSeconds < 0 ? -typed->offsetSeconds : typed->offsetSeconds;
            char again[64];
            std::snprintf(again, sizeof again, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", typed->year, typed->month,
                          typed->day, typed->hour, typed->minute, typed->second, typed->offsetSeconds < 0 ? '-' : '+',
                          magnitude / 3600, magnitude % 3600 / 60);
            const auto reread = txw::history::parseTypedTime(again, nullptr);
            FUZZ_CHECK(reread.has_value());
            FUZZ_CHECK(txw::history::toUtcSeconds(*reread) == txw::history::toUtcSeconds(*typed));
        }
    }
    const auto step = txw::history::parseStep(text);
    FUZZ_CHECK(!step || *step == 1 || *step == 60 || *step == 3600);
    return 0;
}
