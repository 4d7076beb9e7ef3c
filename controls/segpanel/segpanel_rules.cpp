// Range rules of the readout's setters and its self-sizing from the format.
#include "controls/segpanel/segpanel_rules.h"

#include <algorithm>

#include "controls/segpanel/glyph_geometry.h"

namespace segpanel {

SizeConstants clampedSize(std::int32_t v) { return v == dgSmall ? dgSmall : dgLarge; }

std::int16_t clampedPlaceHolders(std::int16_t v) { return v < 1 ? std::int16_t{1} : v; }

JustifyConstants clampedJustify(std::int32_t v) { return v == dgLeft ? dgLeft : dgRight; }

ColorConstants clampedColor(std::int32_t v) {
    // The range is tested before the cast, so the result is one of the enum's own values: 7 comes
    // out as dgGreen.
    return v >= dgBlue && v <= dgRed ? static_cast<ColorConstants>(v) : dgGreen;
}

FormatConstants clampedFormat(std::int32_t v) {
    return v >= dgGeneral && v <= dgProgess ? static_cast<FormatConstants>(v) : dgGeneral;
}

FaceSize faceSize(const SegPanelFields& f) {
    struct Row {
        int cells, extra;
    };
    // The fields may hold a count that did not pass clampedPlaceHolders; a stored -3 becomes 0
    // here and cannot pull the width below zero.
    const int places = std::max<int>(f.DigitPlaceHolders, 0);
    // The two time formats and dgProgess bring their own cell count and ignore DigitPlaceHolders.
    const Row row = [&]() -> Row {
        switch (f.DigitFormat) {
        case dgShortTime:
            return {4, kNarrowCellWidth};
        case dgLongTime:
            return {6, 2 * kNarrowCellWidth};
        case dgDecimal:
            return {places, kNarrowCellWidth};
        case dgProgess:
            return {12, kNarrowCellWidth};
        default:
            return {places, 0};
        }
    }();
    const int frame = f.DigitOutLine ? 2 : 0;
    const CellMetrics cell = cellMetrics(f.DigitSize == dgSmall ? CellSize::small : CellSize::large);
    // With 5 places, dgDecimal and the outline on, the width is 5 cells plus kNarrowCellWidth plus
    // 2.
    return {row.cells * cell.width + frame + row.extra, cell.height + frame};
}

}  // namespace segpanel
