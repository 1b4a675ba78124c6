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

// Two independent `forward_backward` runs in one loop, for two lanes with
// the same table: the arithmetic of each is exactly that of a single run,
// and the second chain fills the latency of the first. Each `in` may be its
// own `out`; the two lanes must not share memory.
inline void forward_backward_pair(std::span<const SpatialCoefficient> table,
                                  std::span<const float> in0, std::span<float> out0,
                                  std::span<const float> in1, std::span<float> out1) noexcept {
    const std::size_t n = out0.size();
    if (n == 0) {
        return;
    }
    float y0 = 0.0f;
    float y1 = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
        const float gain = table[k].gain;
        const float feedback = table[k].feedback;
        y0 = gain * in0[k] - feedback * y0;
        y1 = gain * in1[k] - feedback * y1;
        out0[k] = y0;
        out1[k] = y1;
    }
    y0 = out0[n - 1];
    y1 = out1[n - 1];
    for (std::size_t k = n - 1; k-- > 0;) {
        const float gain = table[k].gain;
        const float feedback = table[k].feedback;
        y0 = gain * out0[k] - feedback * y0;
        y1 = gain * out1[k] - feedback * y1;
        out0[k] = y0;
        out1[k] = y1;
    }
}

}  // namespace veyra::kest::frame
