#pragma once

#include <stdexcept>

namespace veyra::render {

// Anything that stops a render; its text is the one line the user sees.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace veyra::render
