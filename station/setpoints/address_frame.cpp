// The address frame of the "Set Add" button.
#include "station/setpoints/address_frame.h"

#include "station/core/numtext.h"

namespace txw {

std::variant<std::string, AddressRefusal> buildAddressFrame(std::string_view input) {
    if (input.empty()) return AddressRefusal{"No Data for INPUT", "ERROR !!!", true};
    const double number = numberOfText(input);
    if (!(number > 1.0 && number < 65535.0)) return AddressRefusal{"Input Error", "Error !!!", false};
    // Anything below 65535 rounds to at most 65535, so the two bytes always hold it.
    const auto address = static_cast<unsigned>(roundHalfEven(number));
    return std::string{static_cast<char>(address >> 8), static_cast<char>(address & 0xFFu)};
}

}  // namespace txw
