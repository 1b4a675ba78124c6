#pragma once

#include <cmath>

namespace veyra::kest::frame {

// log1p of a float, through the C library's double-precision log, which is
// several times faster than its float log1p. For x >= 2^-29, 1 + x is exact
// in double, so the only roundings are the log's (far below float precision)
// and the final one to float. Below that, log1p(x) = x (1 - x/2 + ...) lies
// within half an ulp of x and x is the correctly rounded answer. Negative
// and NaN arguments take the library's own log1p.
inline float log1p_float(float x) noexcept {
    if (x >= 0x1p-29f) {
        return static_cast<float>(std::log(1.0 + static_cast<double>(x)));
    }
    if (x >= 0.0f) {
        return x;
    }
    return std::log1p(x);
}

}  // namespace veyra::kest::frame
