// Turns a readout's raw text into the row of cell codes it shows: filtered by
// the format, replaced by the error text, and padded or cut to the width.
#pragma once

#include <string>

#include "controls/segpanel/segpanel_fields.h"

namespace segpanel {

// The blank cell that fills out the width and the time and error layouts.
constexpr char kBlankCell = '\x01';

// Cell codes: '0'-'9', kBlankCell, ' ', '-', 'E', '|', 'r', ':' and '.'.
std::string BuildDisplayText(const SegPanelFields& fields);

}  // namespace segpanel
