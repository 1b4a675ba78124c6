#include "spectral/engine/audition_post_filter.h"

#include <cmath>

#include "design/band_curves.h"
#include "spectral/numeric/numeric_checks.h"

namespace veyra::kest::audition_math {
namespace {

using numeric::positive_finite;

// The cuts' single second-order stage and the band-pass.
bool accepted_type(curves::InternalType type) noexcept {
    using curves::InternalType;
    return type == InternalType::high_cut_24db || type == InternalType::low_cut_24db ||
           type == InternalType::band_pass;
}

}  // namespace

bool AuditionPostFilter::configure(PostFilterControls controls) noexcept {
    if (!accepted_type(controls.type) || !positive_finite(controls.sample_rate) ||
        !positive_finite(controls.frequency) || !positive_finite(controls.q)) {
        return false;
    }
    // Designed at the plain sample rate: this section runs on the audio, not
    // on a virtual-rate display axis. The accepted types never make generate
    // throw.
    const curves::Curve curve = curves::generate(
        controls.type,
        curves::Parameters{controls.frequency, 0.0f, controls.q, controls.sample_rate});
    if (curve.stage_count == 0) {
        return false;
    }
    const curves::RawStage& stage = curve.stages[0];
    if (!std::isfinite(stage.a0) || stage.a0 == 0.0) {
        return false;
    }
    const Coefficients c{stage.b0 / stage.a0, stage.b1 / stage.a0, stage.b2 / stage.a0,
                         stage.a1 / stage.a0, stage.a2 / stage.a0};
    if (!std::isfinite(c.b0) || !std::isfinite(c.b1) || !std::isfinite(c.b2) ||
        !std::isfinite(c.a1) || !std::isfinite(c.a2)) {
        return false;
    }
    // A frequency at or above half the rate turns the bilinear designs into
    // sections with poles on or outside the unit circle, whose output grows
    // without bound. Only strictly stable sections are taken (the stability
    // triangle of a second-order denominator).
    if (!(std::abs(c.a2) < 1.0 && std::abs(c.a1) < 1.0 + c.a2)) {
        return false;
    }
    if (section_) {
        section_->coefficients = c;
        section_->valid = true;
    } else {
        ExplicitBiquad fresh;
        fresh.coefficients = c;
        fresh.valid = true;
        section_ = fresh;
    }
    controls_ = controls;
    return true;
}

}  // namespace veyra::kest::audition_math
