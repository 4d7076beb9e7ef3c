/*
 * Maps exact spellings of a step to its length in seconds.
 */
#include "station/history/time_args.h"

namespace txw::history {

std::optional<std::int64_t> parseStep(std::string_view text) {
    if (text == "1s") return 1;
    if (text == "1m") return 60;
    if (text == "1h") return 3600;
    // The match is exact, so "60s", "1H" and empty text end here.
    return std::nullopt;
}

}  // namespace txw::history
