/*
 * Checks span lengths, then hands whole arrays to the shared math loops; neither operator reads
 * its context, so `operators()` can leave it null.
 */
#include "spectral/engine/frame_operators.h"

#include <cmath>
#include <cstddef>

#include "spectral/transforms/fused_multiply_add.h"
#include "spectral/transforms/math_arrays.h"

namespace veyra::kest::frame {

bool ScalarMathOperators::magnitude(std::span<const std::complex<float>> spectrum,
                                    std::span<float> magnitude, void*) noexcept {
    if (spectrum.size() != magnitude.size()) {
        return false;
    }
    spectral::math::magnitude_array(spectrum, magnitude);
    return true;
}

bool ScalarMathOperators::temporal_accumulate(std::span<const float> delta,
                                              std::span<const float> coefficient,
                                              std::span<float> state, void*) noexcept {
    // Two comparisons against `delta` cover all three lengths, and a mismatch returns before
    // `state` changes.
    if (delta.size() != coefficient.size() || delta.size() != state.size()) {
        return false;
    }
    // Updates in place: state 1, delta 2 and coefficient 0.5 leave 2.
    spectral::fused::accumulate(delta, coefficient, state);
    return true;
}

}  // namespace veyra::kest::frame
