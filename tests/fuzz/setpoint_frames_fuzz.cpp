// The set-point and address frames from whatever the operator typed. Either the input is
// refused with one of the operator messages, or the frame is well formed and every value in it
// lies in the range its check allows: nothing wraps into a byte it does not fit.
#include "station/setpoints/address_frame.h"
#include "station/setpoints/setpoint_frame.h"
#include "tests/fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace {

const std::array<std::string_view, 7> kSetpointMessages{
    txw::kNoPowerOptionText, txw::kFrequencyRangeText, txw::kForwardMaxText,    txw::kForwardTargetText,
    txw::kReflectMaxText,    txw::kReflectTargetText,  txw::kTempProtectionText};

unsigned byteAt(const std::string& frame, std::size_t index) { return static_cast<unsigned char>(frame[index]); }

void checkSetpointFrame(const txw::SetpointInput& input) {
    const auto result = txw::buildSetpointFrame(input);
    if (const auto* refusal = std::get_if<txw::SetpointRefusal>(&result)) {
        FUZZ_CHECK(std::find(kSetpointMessages.begin(), kSetpointMessages.end(), refusal->message) !=
                   kSetpointMessages.end());
        return;
    }
    const std::string& frame = std::get<std::string>(result);
    FUZZ_CHECK(frame.size() == 9 && frame[0] == 'S' && frame[8] == '\r');
    FUZZ_CHECK((input.option == 0 && frame[1] == '1') || (input.option == 1 && frame[1] == '0'));
    const unsigned freq = byteAt(frame, 2) * 256 + byteAt(frame, 3);
    const unsigned forward = byteAt(frame, 4) * 256 + byteAt(frame, 5);
    FUZZ_CHECK(freq >= 8700 && freq <= 10800);
    FUZZ_CHECK(forward <= 9999);
    FUZZ_CHECK(byteAt(frame, 6) <= 100);
    FUZZ_CHECK(byteAt(frame, 7) >= 40 && byteAt(frame, 7) <= 50);
    const std::string network = txw::networkSetpointFrame(frame);
    FUZZ_CHECK(network == "=v91" + frame.substr(1, 8) + "\n");
}

void checkAddressFrame(std::string_view input) {
    const auto result = txw::buildAddressFrame(input);
    if (const auto* refusal = std::get_if<txw::AddressRefusal>(&result)) {
        FUZZ_CHECK(refusal->critical == input.empty());
        FUZZ_CHECK(!refusal->text.empty() && !refusal->title.empty());
        return;
    }
    const std::string& frame = std::get<std::string>(result);
    FUZZ_CHECK(frame.size() == 2);
    // Above 1 and below 65535 before rounding, so 1 to 65535 after it.
    const unsigned address = byteAt(frame, 0) * 256 + byteAt(frame, 1);
    FUZZ_CHECK(address >= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    txw::SetpointInput input;
    input.option = in.ConsumeIntegralInRange(-1, 2);
    input.freq = in.ConsumeRandomLengthString(24);
    input.forward = in.ConsumeRandomLengthString(24);
    input.reflect = in.ConsumeRandomLengthString(24);
    input.temp = in.ConsumeRandomLengthString(24);
    checkSetpointFrame(input);
    checkAddressFrame(in.ConsumeRemainingBytesAsString());
    return 0;
}
