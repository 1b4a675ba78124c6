#pragma once

#include <cstddef>
#include <span>

#include "spectral/engine/frame_records.h"

namespace veyra::kest::frame {

// Zero-phase smoothing across bins: the one-pole recursion
//   y = gain[k] * x[k] - feedback[k] * y
// run forward from y = 0, then backward from the last output. The backward
// run does not revisit the last bin and uses each bin's own pair. `in` and
// `out` may be the same vector; all three spans have the same length.
inline void forward_backward(std::span<const SpatialCoefficient> table, std::span<const float> in,
                             std::span<float> out) noexcept {
    const std::size_t n = out.size();
    if (n == 0) {
        return;
    }
    float y = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
        y = table[k].gain * in[k] - table[k].feedback * y;
        out[k] = y;
    }
    y = out[n - 1];
    for (std::size_t k = n - 1; k-- > 0;) {
        y = table[k].gain * out[k] - table[k].feedback * y;
        out[k] = y;
    }
}

}  // namespace veyra::kest::frame
