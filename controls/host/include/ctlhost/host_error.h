// The one error type of the control host: a number and a description.
#pragma once

#include <stdexcept>
#include <string>

namespace ctlhost {

class HostError : public std::runtime_error {
public:
    HostError(int number, const std::string& description) : std::runtime_error(description), number_(number) {}
    int number() const noexcept { return number_; }
    std::string description() const { return what(); }

private:
    int number_;
};

}  // namespace ctlhost
