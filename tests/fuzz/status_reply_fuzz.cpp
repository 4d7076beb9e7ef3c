// A TCP peer's status reply, any text at all: the decode must not fail, and every reading it
// writes must have its display shape (digits, one "." where the reading has decimals) and the
// value of its columns, rounded to the places it shows.
#include "station/core/display_rules.h"
#include "station/core/numtext.h"
#include "station/net/status_reply.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reading_text.h"
#include "tests/fuzz/status_view_check.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using txw::TxStatus;

struct Column {
    std::string TxStatus::*field;
    // Both ends are inclusive, so 17 to 20 is four characters.
    std::size_t from, to;  // counting from 1
    txfuzz::ReadingShape shape;
};

// The one-character flags in columns 7 and 15 have no row here; the entry point compares them
// itself.
const std::array<Column, 10> kColumns{{
    {&TxStatus::idText, 1, 5, {0, 5, true}},
    {&TxStatus::frequencyText, 9, 13, {2, 1, true}},
    {&TxStatus::forwardText, 17, 20, {1, 1, true}},
    {&TxStatus::reflectedText, 22, 24, {1, 1, true}},
    {&TxStatus::temperatureText, 26, 28, {1, 1, true}},
    {&TxStatus::voltageText, 30, 32, {1, 1, true}},
    {&TxStatus::currentText, 34, 36, {1, 1, true}},
    {&TxStatus::modulationText, 38, 40, {0, 1, true}},
    {&TxStatus::audioLeftText, 42, 44, {0, 1, true}},
    {&TxStatus::audioRightText, 46, 48, {0, 1, true}},
}};

// A reply may stop anywhere. The guard keeps substr from throwing on a start past the end, and
// substr clips the count, so columns 9 to 13 of a 10-character reply give its last two characters.
std::string_view columns(std::string_view text, std::size_t from, std::size_t to) {
    if (from > text.size()) return {};
    return text.substr(from - 1, to - from + 1);
}

void checkReading(std::string_view reply, const Column& column, const std::string& written) {
    const auto units = txfuzz::readingUnits(written, column.shape);
    FUZZ_CHECK(units.has_value());
    const double number = txw::numberOfText(columns(reply, column.from, column.to));
    if (column.shape.decimals == 0) {
        // Whole-number readings must match exactly, ties going to the even neighbour: 2.5 gives 2.
        FUZZ_CHECK(static_cast<double>(*units) == txw::roundHalfEven(number));
        return;
    }
    // The column counts steps of the last decimal shown: with one decimal, 123 means 12.3. Half a
    // step of error is allowed, so 12.5 may show as 1.2 or 1.3, and the 1e-9 absorbs
    // floating-point error at such ties.
    const double step = std::pow(10.0, -column.shape.decimals);
    const double shown = static_cast<double>(*units) * step;
    FUZZ_CHECK(std::fabs(shown - number * step) <= step / 2 * (1 + 1e-9));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    TxStatus status;
    txw::subBlankStatus(status);
    txw::decodeStatusReply(reply, status);
    for (const Column& column : kColumns) checkReading(reply, column, status.*column.field);
    // A reply too short to reach the column yields empty text, so the flag must then be false.
    FUZZ_CHECK(status.onAir == (columns(reply, 7, 7) == "1"));
    FUZZ_CHECK(status.frequencyLocked == (columns(reply, 15, 15) == "1"));
    // Required even for an empty reply.
    FUZZ_CHECK(status.raw.valid && status.raw.idValid);
    txfuzz::checkStatusView(status);
    return 0;
}
