// The text form of a control's property bag, as a stored layout carries it. Any text either
// is refused with HostError or gives a bag whose text form reads back to an equal bag. And a
// bag that a control wrote (any property names, any values) survives the trip through its
// text form with every value intact.
#include "ctlhost/host_error.h"
#include "ctlhost/property_bag.h"
#include "tests/fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using ctlhost::PropertyBag;
using ctlhost::PropValue;

// The text form keeps integers as 32-bit ones, so a 16-bit value comes back widened.
std::vector<std::pair<std::string, PropValue>> widened(const PropertyBag& bag) {
    auto entries = bag.entries();
    for (auto& entry : entries) {
        if (const auto* small = std::get_if<std::int16_t>(&entry.second)) entry.second = std::int32_t{*small};
    }
    return entries;
}

void checkRoundTrip(const PropertyBag& bag) {
    const std::string text = bag.toText();
    const PropertyBag back = PropertyBag::fromText(text);
    FUZZ_CHECK(widened(back) == widened(bag));
    FUZZ_CHECK(back.toText() == text);
}

// A property name as a control gives it: a letter or "_" first, then letters, digits, "_".
std::string propertyName(FuzzedDataProvider& in) {
    static constexpr std::string_view kFirst = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
    static constexpr std::string_view kRest = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789";
    std::string name(1, kFirst[in.ConsumeIntegralInRange<std::size_t>(0, kFirst.size() - 1)]);
    for (int n = in.ConsumeIntegralInRange(0, 12); n > 0; --n)
        name += kRest[in.ConsumeIntegralInRange<std::size_t>(0, kRest.size() - 1)];
    return name;
}

// The writes a control makes while it saves itself, with defaults, and the host's raw stores.
PropertyBag writtenBag(FuzzedDataProvider& in) {
    PropertyBag bag;
    for (int n = in.ConsumeIntegralInRange(0, 16); n > 0 && in.remaining_bytes() > 0; --n) {
        const std::string key = propertyName(in);
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
            bag.writeText(key, in.ConsumeRandomLengthString(64), in.ConsumeRandomLengthString(8));
            break;
        case 1:
            bag.writeInt16(key, in.ConsumeIntegral<std::int16_t>(), in.ConsumeIntegral<std::int16_t>());
            break;
        case 2:
            bag.writeInt32(key, in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>());
            break;
        case 3:
            bag.writeBool(key, in.ConsumeIntegral<std::int16_t>(), in.ConsumeIntegral<std::int16_t>());
            break;
        case 4:
            bag.set(key, in.ConsumeRandomLengthString(64));
            break;
        default:
            bag.remove(key);
            break;
        }
    }
    return bag;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<PropertyBag> read;
    try {
        read = PropertyBag::fromText(text);
    } catch (const ctlhost::HostError& e) {
        FUZZ_CHECK(e.number() == 380);
    }
    // Outside the handler: a bag's own text form must never be refused.
    if (read) checkRoundTrip(*read);
    FuzzedDataProvider in(data, size);
    checkRoundTrip(writtenBag(in));
    return 0;
}
