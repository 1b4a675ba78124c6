#pragma once

#include <cstdint>

namespace veyra::design::win {

// The accent a control is drawn in. Values outside 0..4 draw as cyan.
enum class ColorRole : std::int32_t {
    cyan = 0,
    amber = 1,
    magenta = 2,
    red = 3,
    green = 4,
};

}  // namespace veyra::design::win
