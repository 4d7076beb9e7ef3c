// The cell-code builder of the readout. The time formats have a fixed layout
// and fall back to a blank time; the other formats are justified to
// DigitPlaceHolders cells (in the decimal format the point takes no cell).
#include "controls/segpanel/build_display_text.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace segpanel {
namespace {

bool isCellDigit(char c) { return c >= '0' && c <= '9'; }

// How many colons of the text a format keeps, counted from the first.
int colonsKept(FormatConstants format) {
    switch (format) {
    case dgProgess:
        return std::numeric_limits<int>::max();
    case dgShortTime:
        return 1;
    case dgLongTime:
        return 2;
    default:
        return 0;
    }
}

std::string filtered(std::string_view text, FormatConstants format) {
    const int colonLimit = colonsKept(format);
    const bool signAllowed = format == dgGeneral || format == dgDecimal;
    int colons = 0, points = 0;
    std::string kept;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        bool keep = false;
        if (isCellDigit(c) || c == ' ' || c == '|')
            keep = true;
        else if (c == ':')
            keep = colons++ < colonLimit;
        else if (c == '.')
            keep = format == dgDecimal && points++ == 0;
        else if (c == '-')
            keep = i == 0 && signAllowed;
        if (keep) kept += c;
    }
    return kept;
}

const std::string kBlank(1, kBlankCell);

std::string shortTime(std::string t, bool error) {
    if (error) return kBlank + "E:rr";
    if (t.size() == 4) t = kBlank + t;
    if (t.size() == 5 && t[2] == ':') return t;
    return kBlank + kBlank + ":" + kBlank + kBlank;
}

std::string longTime(std::string t, bool error) {
    if (error) return kBlank + kBlank + ":" + kBlank + "E:rr";
    if (t.size() == 7) t = kBlank + t;
    // The colon may stand third (h:mm:ss with a blank, hh:mm:ss) or fifth (hhhh:mmm).
    if (t.size() == 8 && (t[2] == ':' || t[4] == ':')) return t;
    return kBlank + kBlank + ":" + kBlank + kBlank + ":" + kBlank + kBlank;
}

std::string justified(std::string t, const SegPanelFields& f) {
    const bool decimal = f.DigitFormat == dgDecimal;
    if (f.DigitError) {
        if (f.DigitFormat == dgGeneral)
            t = "Err";
        else if (decimal)
            t = "Err.";
    }
    if (decimal && t.find('.') == std::string::npos) t += ".0";
    const int places = f.DigitPlaceHolders;
    const int counted = static_cast<int>(t.size()) - (decimal ? 1 : 0);
    if (counted < places) {
        std::string pad(static_cast<std::size_t>(places - counted), kBlankCell);
        return f.DigitJustify == dgRight ? pad + t : t + pad;
    }
    if (counted > places) {
        // The last cells stay, whatever the justification; a stored count below
        // one (the setter never makes one) keeps no cells at all.
        const auto keep = static_cast<std::size_t>(std::max(0, places + (decimal ? 1 : 0)));
        return t.substr(t.size() - std::min(keep, t.size()));
    }
    return t;
}

}  // namespace

std::string BuildDisplayText(const SegPanelFields& f) {
    std::string t = filtered(f.DigitDisplay, f.DigitFormat);
    switch (f.DigitFormat) {
    case dgShortTime:
        return shortTime(std::move(t), f.DigitError != 0);
    case dgLongTime:
        return longTime(std::move(t), f.DigitError != 0);
    default:
        return justified(std::move(t), f);
    }
}

}  // namespace segpanel
