#include "spectral/transforms/fused_multiply_add.h"

#include <cmath>

#include "spectral/transforms/cpu_features.h"

namespace veyra::spectral::fused {
namespace {

// One body per loop, inlined into a baseline function and into one built for
// FMA, where std::fma becomes a single instruction.
#define VEYRA_ALWAYS_INLINE inline __attribute__((always_inline))

VEYRA_ALWAYS_INLINE void scale_add_body(float a, const float* x, float b, const float* y,
                                        float* out, std::size_t n) noexcept {
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = std::fma(a, x[k], b * y[k]);
    }
}

VEYRA_ALWAYS_INLINE void accumulate_body(const float* delta, const float* coefficient, float* state,
                                         std::size_t n) noexcept {
    for (std::size_t k = 0; k < n; ++k) {
        state[k] = std::fma(delta[k], coefficient[k], state[k]);
    }
}

VEYRA_ALWAYS_INLINE std::size_t add_body(float gain, const float* x, const float* window,
                                         float* ring, std::size_t count) noexcept {
    for (std::size_t k = 0; k < count; ++k) {
        const float s = window != nullptr ? x[k] * window[k] : x[k];
        const float sum = std::fma(gain, s, ring[k]);
        if (!std::isfinite(sum)) {
            return k;
        }
        ring[k] = sum;
    }
    return count;
}

__attribute__((target("fma"))) void scale_add_fma(float a, const float* x, float b, const float* y,
                                                  float* out, std::size_t n) noexcept {
    scale_add_body(a, x, b, y, out, n);
}
void scale_add_plain(float a, const float* x, float b, const float* y, float* out,
                     std::size_t n) noexcept {
    scale_add_body(a, x, b, y, out, n);
}

__attribute__((target("fma"))) void accumulate_fma(const float* delta, const float* coefficient,
                                                   float* state, std::size_t n) noexcept {
    accumulate_body(delta, coefficient, state, n);
}
void accumulate_plain(const float* delta, const float* coefficient, float* state,
                      std::size_t n) noexcept {
    accumulate_body(delta, coefficient, state, n);
}

__attribute__((target("fma"))) std::size_t add_fma(float gain, const float* x, const float* window,
                                                   float* ring, std::size_t count) noexcept {
    return add_body(gain, x, window, ring, count);
}
std::size_t add_plain(float gain, const float* x, const float* window, float* ring,
                      std::size_t count) noexcept {
    return add_body(gain, x, window, ring, count);
}

#undef VEYRA_ALWAYS_INLINE

bool has_fma() noexcept { return cpu::has_fma(); }

}  // namespace

void scale_add(float a, std::span<const float> x, float b, std::span<const float> y,
               std::span<float> out) noexcept {
    if (has_fma()) {
        scale_add_fma(a, x.data(), b, y.data(), out.data(), out.size());
    } else {
        scale_add_plain(a, x.data(), b, y.data(), out.data(), out.size());
    }
}

void accumulate(std::span<const float> delta, std::span<const float> coefficient,
                std::span<float> state) noexcept {
    if (has_fma()) {
        accumulate_fma(delta.data(), coefficient.data(), state.data(), state.size());
    } else {
        accumulate_plain(delta.data(), coefficient.data(), state.data(), state.size());
    }
}

std::size_t add_while_finite(float gain, const float* x, const float* window, float* ring,
                             std::size_t count) noexcept {
    return has_fma() ? add_fma(gain, x, window, ring, count)
                     : add_plain(gain, x, window, ring, count);
}

}  // namespace veyra::spectral::fused
