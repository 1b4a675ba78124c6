/*
 * Runs three element-wise multiply-add loops over float arrays, choosing on each call between a
 * build for processors with FMA and a portable one. Each public function asks has_fma and passes
 * raw pointers and a length to one of two wrappers, which share an inlined body so that both
 * follow the same arithmetic. The accumulation into a ring that stops at a non-finite sum adds a
 * hand-written eight-lane loop in front of its shared body. The length comes from the output or
 * state span, or from count, and no input length is checked against it.
 */
#include "spectral/transforms/fused_multiply_add.h"

#include <immintrin.h>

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
        // b * y[k] is rounded to float first, then the fma rounds once more. Both inputs at k are
        // read before out[k] is written, so out may be either of them.
        out[k] = std::fma(a, x[k], b * y[k]);
    }
}

VEYRA_ALWAYS_INLINE void accumulate_body(const float* delta, const float* coefficient, float* state,
                                         std::size_t n) noexcept {
    for (std::size_t k = 0; k < n; ++k) {
        // The product enters the sum unrounded, so state takes on one rounding per element and
        // call.
        state[k] = std::fma(delta[k], coefficient[k], state[k]);
    }
}

VEYRA_ALWAYS_INLINE std::size_t add_body(float gain, const float* x, const float* window,
                                         float* ring, std::size_t count) noexcept {
    for (std::size_t k = 0; k < count; ++k) {
        const float s = window != nullptr ? x[k] * window[k] : x[k];
        const float sum = std::fma(gain, s, ring[k]);
        // Tested before the store, so ring never receives an infinity or NaN from here, and k
        // equals the number of elements already written.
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

// Eight sums at a time while all of them are finite; the eight that hold
// the first non-finite sum go through the element loop, which finds where
// to stop. Both round each sum once, so the bits are the same either way.
template <bool windowed>
__attribute__((target("avx,fma"))) std::size_t add_eight(float gain, const float* x,
                                                         const float* window, float* ring,
                                                         std::size_t count) noexcept {
    const __m256 g = _mm256_set1_ps(gain);
    const __m256 zero = _mm256_setzero_ps();
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        __m256 s = _mm256_loadu_ps(x + k);
        if constexpr (windowed) {
            s = _mm256_mul_ps(s, _mm256_loadu_ps(window + k));
        }
        const __m256 sum = _mm256_fmadd_ps(g, s, _mm256_loadu_ps(ring + k));
        // sum - sum is 0 exactly where sum is finite.
        const __m256 finite = _mm256_cmp_ps(_mm256_sub_ps(sum, sum), zero, _CMP_EQ_OQ);
        // The mask has one bit per lane, so 0xFF means eight finite sums. Leaving before the store
        // keeps all eight ring values as they were, which lets the element loop redo this block
        // without adding anything twice.
        if (_mm256_movemask_ps(finite) != 0xFF) {
            break;
        }
        _mm256_storeu_ps(ring + k, sum);
    }
    // Finishes both a stopped block and a tail of up to seven values. With count 20 and the first
    // bad sum at 11, the loop stores 0..7 and breaks at k = 8; add_body then writes 8..10 and
    // returns 3, giving 11. An absent window stays null instead of being offset, since add_body
    // tests for null.
    return k + add_body(gain, x + k, windowed ? window + k : nullptr, ring + k, count - k);
}

__attribute__((target("avx,fma"))) std::size_t add_fma(float gain, const float* x,
                                                       const float* window, float* ring,
                                                       std::size_t count) noexcept {
    // The window is tested once here, which keeps that branch out of the eight-lane loop.
    return window != nullptr ? add_eight<true>(gain, x, window, ring, count)
                             : add_eight<false>(gain, x, window, ring, count);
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
