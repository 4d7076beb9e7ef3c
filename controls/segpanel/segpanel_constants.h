// The enumerations of the SegPanel readout, as the station passes them by value
// (the member names and values are part of the control's public type information).
#pragma once

#include <cstdint>

namespace segpanel {

// Plain enumerations with a fixed 32-bit type: a stored layout may hold any
// 32-bit value, and the control keeps such a value as it was read.
enum JustifyConstants : std::int32_t { dgLeft = 0, dgRight = 1 };

enum FormatConstants : std::int32_t {
    dgGeneral = 0,
    dgShortTime = 1,
    dgLongTime = 2,
    dgDecimal = 3,
    dgProgess = 4,  // so spelled in the station's type information
};

enum SizeConstants : std::int32_t { dgSmall = 0, dgLarge = 1 };

enum ColorConstants : std::int32_t { dgBlue = 0, dgGreen = 1, dgRed = 2 };

// Booleans as they cross the control interface.
constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;

}  // namespace segpanel
