#include "spectral/engine/frame_operators.h"

#include <cmath>
#include <cstddef>

namespace veyra::kest::frame {

bool ScalarMathOperators::magnitude(std::span<const std::complex<float>> spectrum,
                                    std::span<float> magnitude, void*) noexcept {
    if (spectrum.size() != magnitude.size()) {
        return false;
    }
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        magnitude[k] = std::hypot(spectrum[k].real(), spectrum[k].imag());
    }
    return true;
}

bool ScalarMathOperators::temporal_accumulate(std::span<const float> delta,
                                              std::span<const float> coefficient,
                                              std::span<float> state, void*) noexcept {
    if (delta.size() != coefficient.size() || delta.size() != state.size()) {
        return false;
    }
    for (std::size_t k = 0; k < state.size(); ++k) {
        state[k] = std::fma(delta[k], coefficient[k], state[k]);
    }
    return true;
}

}  // namespace veyra::kest::frame
