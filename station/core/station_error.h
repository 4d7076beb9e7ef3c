// The station's one error type: a run-time error with a number, a description and the
// name of the component that raised it. Handlers that must go on catch it at their boundary.
#pragma once

#include <stdexcept>
#include <string>

namespace txw {

class StationError : public std::runtime_error {
public:
    StationError(int number, std::string description, std::string source = "txwatch");

    int number() const noexcept { return number_; }
    std::string description() const { return what(); }
    const std::string& source() const noexcept { return source_; }

private:
    int number_;
    std::string source_;
};

// Error numbers raised by the station core.
inline constexpr int kErrOverflow = 6;              // a number does not fit its whole-number type
inline constexpr int kErrFileAccess = 75;           // a settings or log file could not be written
inline constexpr int kErrInvalidPortNumber = 8002;  // the serial device does not exist
inline constexpr int kErrPortAlreadyOpen = 8005;
inline constexpr int kErrPortOpenFailed = 8010;  // permission refused or device busy
inline constexpr int kErrPortNotOpen = 8012;
inline constexpr int kErrPortSetupFailed = 8015;  // the device opened but would not take the line settings

}  // namespace txw
