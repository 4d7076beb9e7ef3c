// The readout's cell-code builder with any text and any stored field values, including those
// outside the setters' ranges that a stored property bag may carry. Only drawable cell codes
// may come out, in the number of cells the format lays out.
#include "controls/segpanel/build_display_text.h"
#include "tests/fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace segpanel;

constexpr std::string_view kCellCodes{"0123456789\x01 -E|r:.", 18};

long count(const std::string& cells, char code) { return std::count(cells.begin(), cells.end(), code); }

// Format values 0..4 most of the time, any stored value now and then.
std::int32_t formatValue(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(dgGeneral, dgProgess)
                            : in.ConsumeIntegral<std::int32_t>();
}

void checkLayout(const SegPanelFields& f, const std::string& cells) {
    switch (f.DigitFormat) {
    case dgShortTime:
        FUZZ_CHECK(cells.size() == 5 && count(cells, ':') == 1);
        return;
    case dgLongTime:
        FUZZ_CHECK(cells.size() == 8 && count(cells, ':') >= 1 && count(cells, ':') <= 2);
        return;
    case dgDecimal:
        FUZZ_CHECK(count(cells, '.') <= 1);
        if (f.DigitPlaceHolders >= 1) FUZZ_CHECK(cells.size() == std::size_t(f.DigitPlaceHolders) + 1);
        break;
    default:
        FUZZ_CHECK(count(cells, '.') == 0);
        if (f.DigitPlaceHolders >= 1) FUZZ_CHECK(cells.size() == std::size_t(f.DigitPlaceHolders));
        break;
    }
    if (f.DigitFormat == dgProgess) FUZZ_CHECK(count(cells, '-') == 0);
    FUZZ_CHECK(count(cells, '-') <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    SegPanelFields f;
    f.DigitFormat = static_cast<FormatConstants>(formatValue(in));
    f.DigitJustify = static_cast<JustifyConstants>(in.ConsumeIntegral<std::int32_t>());
    f.DigitError = in.ConsumeIntegral<std::int16_t>();
    // Long texts matter more than huge widths; a width of 400 cells already overflows any face.
    f.DigitPlaceHolders =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int16_t>(-2, 400) : in.ConsumeIntegral<std::int16_t>();
    f.DigitDisplay = in.ConsumeRemainingBytesAsString();

    const std::string cells = BuildDisplayText(f);
    FUZZ_CHECK(cells.find_first_not_of(kCellCodes) == std::string::npos);
    // Letters reach the face only through the error texts, which the level bar has not.
    const bool errorText = f.DigitError && f.DigitFormat >= dgGeneral && f.DigitFormat <= dgDecimal;
    if (!errorText) FUZZ_CHECK(count(cells, 'E') == 0 && count(cells, 'r') == 0);
    checkLayout(f, cells);
    return 0;
}
