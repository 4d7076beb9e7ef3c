// The station's one error type.
#include "station/core/station_error.h"

#include <utility>

namespace txw {

StationError::StationError(int number, std::string description, std::string source)
    : std::runtime_error(std::move(description)), number_(number), source_(std::move(source)) {}

}  // namespace txw
