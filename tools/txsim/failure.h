// The one error the simulator raises: a number (an errno value where the system gave one) and a
// description that reads well after "txsim: ".
#pragma once

#include <stdexcept>
#include <string>

namespace txsim {

class Failure : public std::runtime_error {
public:
    Failure(int number, const std::string& description) : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

}  // namespace txsim
