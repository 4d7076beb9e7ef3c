// The address write of the hidden "Set Add" button: the operator's text becomes the 2-byte
// address frame (high byte first, no terminator) that gives the transmitter a new address.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace txw {

// What the operator is told instead of a frame.
struct AddressRefusal {
    std::string text;
    std::string title;
    bool critical = false;  // shown with the critical-error symbol
    bool operator==(const AddressRefusal&) const = default;
};

// The input box that asks for the address.
inline constexpr const char* kAddressPromptText = "Enter Address";
inline constexpr const char* kAddressPromptTitle = "Vesk";
// The message after the frame has been written.
inline constexpr const char* kAddressWrittenText = "Write Address ... Completed";
inline constexpr const char* kAddressWrittenTitle = "Completed";

// Empty text: "No Data for INPUT" / "ERROR !!!", critical. A number that is not greater than 1
// and less than 65535: "Input Error" / "Error !!!". Otherwise the number rounded to the nearest
// whole number (a tie to the even one) as two bytes, high byte first.
std::variant<std::string, AddressRefusal> buildAddressFrame(std::string_view input);

}  // namespace txw
