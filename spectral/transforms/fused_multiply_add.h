#pragma once

#include <cstddef>
#include <span>

namespace veyra::spectral::fused {

// Loops of fused multiply-adds (one rounding per element, as std::fma). The
// x86-64 baseline has no FMA instruction, so std::fma there is a library call
// per element; these run an FMA build of the same loop when the processor
// has one, and the portable one otherwise. Both give identical bits.
// Real-time safe; every span must have the same length.

// out[k] = fma(a, x[k], b * y[k]); out may be x or y.
void scale_add(float a, std::span<const float> x, float b, std::span<const float> y,
               std::span<float> out) noexcept;

// state[k] = fma(delta[k], coefficient[k], state[k]).
void accumulate(std::span<const float> delta, std::span<const float> coefficient,
                std::span<float> state) noexcept;

// For k in order: sum = fma(gain, x[k] * window[k], ring[k]) (without the
// window product when `window` is null); stops before the first sum that is
// not finite, leaving that element and the rest unchanged. Returns the
// number of elements written.
std::size_t add_while_finite(float gain, const float* x, const float* window, float* ring,
                             std::size_t count) noexcept;

}  // namespace veyra::spectral::fused
