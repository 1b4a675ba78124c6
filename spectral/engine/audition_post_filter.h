#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "design/curve_records.h"

namespace veyra::kest::audition_math {

struct PostFilterControls {
    // Only high_cut_24db (a low-pass), low_cut_24db (a high-pass) or
    // band_pass.
    curves::InternalType type = curves::InternalType::high_cut_6db;
    float sample_rate = 0.0f;
    float frequency = 0.0f;  // Hz
    float q = 0.0f;
};

// Normalised so that a0 = 1.
struct Coefficients {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// One second-order section in transposed direct form II, double precision,
// with its own state per channel:
//   y = b0 x + z1;  z1 = b1 x - a1 y + z2;  z2 = b2 x - a2 y
struct ExplicitBiquad {
    Coefficients coefficients{};
    std::array<double, 2> z1{};
    std::array<double, 2> z2{};
    bool valid = false;  // all five coefficients finite

    // Audio thread; channel is 0 or 1.
    float process(std::size_t channel, float x) noexcept {
        const double in = x;
        const Coefficients& c = coefficients;
        const double y = c.b0 * in + z1[channel];
        z1[channel] = c.b1 * in - c.a1 * y + z2[channel];
        z2[channel] = c.b2 * in - c.a2 * y;
        return static_cast<float>(y);
    }

    void clear_state() noexcept {
        z1 = {};
        z2 = {};
    }
};

// The one biquad that restricts the delta output to the soloed node's region
// while a node is auditioned. Its coefficients are the first stage of the
// node curve of the same type, so the audition matches the drawn node.
class AuditionPostFilter {
public:
    // Designs (or redesigns) the section. A redesign keeps the running state,
    // so moving a soloed node does not click. False, with nothing changed,
    // for another type, a rate, frequency or q that is not
    // positive and finite, or a design that is not finite or not stable
    // (a frequency at or above half the rate).
    bool configure(PostFilterControls controls) noexcept;

    bool engaged() const noexcept { return section_.has_value(); }
    bool valid() const noexcept { return section_.has_value() && section_->valid; }
    const PostFilterControls& controls() const noexcept { return controls_; }

    // Null until the first successful configure.
    ExplicitBiquad* section() noexcept { return section_ ? &*section_ : nullptr; }
    const ExplicitBiquad* section() const noexcept { return section_ ? &*section_ : nullptr; }

private:
    std::optional<ExplicitBiquad> section_;
    PostFilterControls controls_{};
};

}  // namespace veyra::kest::audition_math
