// The steps a user types for the history export; its times are the tools' common times
// (station/core/time_args.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace txw::history {

// "1s", "1m", "1h" in seconds.
std::optional<std::int64_t> parseStep(std::string_view text);

}  // namespace txw::history
