#pragma once

#include <complex>
#include <span>

namespace veyra::kest::frame {

// The two per-bin loops that dominate a detector frame, behind plain function
// pointers so that an optimised implementation can be installed without
// touching the detector. Both run on the audio thread and must not throw.
struct Operators {
    // Writes hypot(re, im) of each entry; false when the lengths differ.
    using Magnitude = bool (*)(std::span<const std::complex<float>> spectrum,
                               std::span<float> magnitude, void* context);
    // state[k] = fma(delta[k], coefficient[k], state[k]); false unless all
    // three lengths are equal.
    using TemporalAccumulate = bool (*)(std::span<const float> delta,
                                        std::span<const float> coefficient, std::span<float> state,
                                        void* context);

    Magnitude magnitude = nullptr;
    TemporalAccumulate temporal_accumulate = nullptr;
    void* context = nullptr;
};

// The reference implementations, and the ones the plug-in installs.
struct ScalarMathOperators {
    static bool magnitude(std::span<const std::complex<float>> spectrum, std::span<float> magnitude,
                          void* context) noexcept;
    static bool temporal_accumulate(std::span<const float> delta,
                                    std::span<const float> coefficient, std::span<float> state,
                                    void* context) noexcept;

    static Operators operators() noexcept { return {&magnitude, &temporal_accumulate, nullptr}; }
};

}  // namespace veyra::kest::frame
