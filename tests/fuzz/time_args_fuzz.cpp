// The times and spans every command-line tool takes. A text is either refused with a reason or
// gives fields in range (the offset within the zones that exist); an accepted time written back
// reads back to the same fields and the same instant, and the tool's argument reader agrees
// with the time reader.
#include "station/core/time_args.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace txw::timeargs;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto typed = parseTypedTime(text, &why);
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
        FUZZ_CHECK(typed->offsetSeconds >= kEarliestOffsetSeconds && typed->offsetSeconds <= kLatestOffsetSeconds);
        FUZZ_CHECK(typed->offsetSeconds % 60 == 0);
        FUZZ_CHECK(!typed->hasOffset || typed->hasTime);
        FUZZ_CHECK(typed->hasTime || (typed->hour == 0 && typed->minute == 0 && typed->second == 0));
        const std::string again = formatTypedTime(*typed);
        std::string rereadWhy;
        const auto reread = parseTypedTime(again, &rereadWhy);
        FUZZ_CHECK(reread.has_value());
        FUZZ_CHECK(formatTypedTime(*reread) == again);
        FUZZ_CHECK(reread->hasOffset == typed->hasOffset && reread->offsetSeconds == typed->offsetSeconds);
        if (typed->hasOffset) FUZZ_CHECK(toUtcMilliseconds(*reread) == toUtcMilliseconds(*typed));
    }
    constexpr std::int64_t kNow = 1773489600000;
    std::string argWhy;
    const auto ms = parseTimeArgument(text, kNow, &argWhy);
    if (!ms) FUZZ_CHECK(!argWhy.empty());
    if (typed && typed->hasOffset) FUZZ_CHECK(ms && *ms == toUtcMilliseconds(*typed));
    if (const auto span = parseSpan(text)) {
        FUZZ_CHECK(*span >= 0 && *span <= 999999LL * 86400);
        FUZZ_CHECK(ms && *ms == kNow - *span * 1000);
    }
    return 0;
}
