// Numbers read out of text, and the whole-number conversions the station applies to them.
//
// The number of a text is the number with which the text begins: leading blanks (spaces and
// tabs) are skipped, then an optional sign, digits and an optional "." with more digits.
// Whatever follows ends the number. A text that does not begin that way gives 0.
// Deliberately not understood: exponents ("1e3" is 1), hexadecimal ("0x1F" is 0), "," as
// decimal point ("2,5" is 2) and a blank between the sign and the digits (" - 3" is 0).
// Whole numbers come from rounding to the nearest, a tie going to the even neighbour.
#pragma once

#include <cstdint>
#include <string_view>

namespace txw {

// The number with which `text` begins, 0 when it begins with no number. A digit string too
// long for a double gives plus or minus infinity, which every whole-number conversion refuses.
double numberOfText(std::string_view text);

// Nearest whole number, ties to the even neighbour: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -0.5 -> -0.
double roundHalfEven(double value);

// roundHalfEven, then the range check of the target type: a result outside it (or NaN)
// raises StationError(6, "Overflow").
std::int16_t toInt16(double value);
std::uint8_t toUInt8(double value);
std::int32_t toInt32(double value);

}  // namespace txw
