// The drawing state of one SegPanel readout, in the order the control keeps it,
// and the two sets of starting values: the defaults of the stored property bag
// and the fields of a brand-new instance (which differ only in the text).
#pragma once

#include <cstdint>
#include <string>

#include "controls/segpanel/segpanel_constants.h"

namespace segpanel {

struct SegPanelFields {
    SizeConstants DigitSize = dgSmall;
    ColorConstants DigitColor = dgRed;
    std::int16_t DigitPlaceHolders = 4;
    std::string DigitDisplay = "1234";  // the raw text last assigned, unfiltered
    std::int16_t DigitOutLine = kTrue;
    JustifyConstants DigitJustify = dgRight;
    FormatConstants DigitFormat = dgGeneral;
    std::int16_t DigitError = kFalse;
};

// What a property bag read falls back to, and what a write leaves out.
inline SegPanelFields storedDefaults() { return {}; }

// A readout dropped on a form shows "543" until it is given a text.
inline SegPanelFields newInstanceFields() {
    SegPanelFields f;
    f.DigitDisplay = "543";
    return f;
}

}  // namespace segpanel
