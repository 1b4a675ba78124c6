#include "spectral/engine/frame_operators.h"

#include <cmath>
#include <cstddef>

#include "spectral/transforms/fused_multiply_add.h"

namespace veyra::kest::frame {

bool ScalarMathOperators::magnitude(std::span<const std::complex<float>> spectrum,
                                    std::span<float> magnitude, void*) noexcept {
    if (spectrum.size() != magnitude.size()) {
        return false;
    }
    // hypot of two floats, computed the way the C library computes it: the
    // squares are exact in double and their sum cannot overflow there, so one
    // rounding of the square root to float gives the correctly scaled result.
    // Unlike the library call, the loop vectorizes.
    bool all_finite = true;
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double re = spectrum[k].real();
        const double im = spectrum[k].imag();
        const float m = static_cast<float>(std::sqrt(re * re + im * im));
        magnitude[k] = m;
        all_finite &= std::isfinite(m);
    }
    if (!all_finite) {
        // Infinite and NaN parts follow hypot's own rules (an infinity wins
        // over a NaN).
        for (std::size_t k = 0; k < spectrum.size(); ++k) {
            magnitude[k] = std::hypot(spectrum[k].real(), spectrum[k].imag());
        }
    }
    return true;
}

bool ScalarMathOperators::temporal_accumulate(std::span<const float> delta,
                                              std::span<const float> coefficient,
                                              std::span<float> state, void*) noexcept {
    if (delta.size() != coefficient.size() || delta.size() != state.size()) {
        return false;
    }
    spectral::fused::accumulate(delta, coefficient, state);
    return true;
}

}  // namespace veyra::kest::frame
