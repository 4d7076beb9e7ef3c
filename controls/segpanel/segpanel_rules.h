// The readout's plain rules: how its setters bring a value into range, and the
// size in pixels that its format, cell size and frame call for.
#pragma once

#include <cstdint>

#include "controls/segpanel/segpanel_fields.h"

namespace segpanel {

SizeConstants clampedSize(std::int32_t v);         // outside 0..1: dgLarge
std::int16_t clampedPlaceHolders(std::int16_t v);  // below 1: 1
JustifyConstants clampedJustify(std::int32_t v);   // outside 0..1: dgRight
ColorConstants clampedColor(std::int32_t v);       // outside 0..2: dgGreen
FormatConstants clampedFormat(std::int32_t v);     // outside 0..4: dgGeneral

struct FaceSize {
    int width, height;
    bool operator==(const FaceSize&) const = default;
};

// Cells and narrow extras of the format, times the cell size, plus 2 pixels each
// way for the frame. A stored cell count below 1 counts as no cells.
FaceSize faceSize(const SegPanelFields& f);

}  // namespace segpanel
