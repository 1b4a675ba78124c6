#pragma once

#include <stdexcept>

namespace veyra::harness {

// Set-up failures (a module that does not load, a class that cannot be
// created); never thrown from processing.
class HarnessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace veyra::harness
