/*
 * Maps control positions to the numbers the processing works with, mostly along geometric curves
 * so that equal steps multiply the result by equal factors. Both public functions check their
 * input first, compute into locals and write the output last. The first also rescales sharpness
 * and selectivity from 0..10 to 0..1, the range the second accepts.
 */
#include "design/control_transform.h"

#include <cmath>
#include "spectral/numeric/numeric_checks.h"

namespace veyra::kest::primitives {

namespace {

// Zero of either sign, a positive subnormal or normal number, not above the
// bound; NaN fails both comparisons.
bool in_unsigned_range(float value, float bound) noexcept {
    return value >= 0.0f && value <= bound;
}

bool unit_fraction(float value) noexcept {
    return std::isfinite(value) && value >= 0.0f && value <= 1.0f;
}

}  // namespace

bool transform_display_controls(DisplayRawControls controls, CoreControlScalars& out) noexcept {
    // NaN would pass both range comparisons, so the finite test is what rejects it.
    if (!std::isfinite(controls.depth) || controls.depth < -18.0f || controls.depth > 18.0f) {
        return false;
    }
    if (!in_unsigned_range(controls.sharpness, 10.0f) ||
        !in_unsigned_range(controls.selectivity, 10.0f) ||
        !in_unsigned_range(controls.attack, 10.0f) || !in_unsigned_range(controls.release, 10.0f) ||
        !in_unsigned_range(controls.mix_percent, 100.0f)) {
        return false;
    }

    // (4.5 * Depth + 49) dB as an amplitude.
    const float threshold = std::exp((controls.depth * 4.5f + 49.0f) * numeric::kNepersPerDecibel);

    // 25 * 2400^(Attack/10): 25 at 0, 60000 at 10.
    const float ln_attack_lo = std::log(25.0f);
    // The halfway position gives the geometric mean: Attack 5 yields 25 * sqrt(2400), about 1225.
    const float ln_attack_hi = std::log(60000.0f);
    const float attack =
        std::exp(controls.attack * 0.1f * (ln_attack_hi - ln_attack_lo) + ln_attack_lo);

    // 10 * 3000^((Release/10)^1.2): 10 at 0, 30000 at 10.
    const float ln_release_lo = std::log(10.0f);
    const float ln_release_hi = std::log(30000.0f);
    // The power above 1 holds the middle of the range down: Release 5 gives p = 0.435 and about
    // 326, where a straight exponent would give about 548.
    const float p = std::pow(controls.release * 0.1f, 1.2f);
    const float release = std::exp(p * (ln_release_hi - ln_release_lo) + ln_release_lo);

    using numeric::positive_finite;
    // Tested before the first write, so a failure cannot leave out half updated.
    if (!positive_finite(threshold) || !positive_finite(attack) || !positive_finite(release)) {
        return false;
    }

    out.threshold = threshold;
    out.sharpness = controls.sharpness * 0.1f;
    out.selectivity = controls.selectivity * 0.1f;
    out.attack = attack;
    out.release = release;
    out.mix = controls.mix_percent * 0.01f;
    return true;
}

bool design_shape(ShapeControls controls, ShapeDesign& out) noexcept {
    if (!unit_fraction(controls.sharpness) || !unit_fraction(controls.selectivity) ||
        !valid_detection_mode(controls.mode)) {
        return false;
    }
    // The two shapings bend opposite ways: at 0.5, sharpness becomes 0.616 and acts early, while
    // selectivity becomes 0.25 and acts late. In soft mode that gives rates of about 173 and 19.
    const float p = std::pow(controls.sharpness, 0.7f);
    const float q = std::pow(controls.selectivity, 2.0f);
    const float c = controls.mode == DetectionMode::soft ? 800.0f : 1200.0f;

    // Both rates interpolate geometrically between their ends.
    const float ln15 = std::log(15.0f);
    const float sharpness_rate = std::exp((std::log(c) - ln15) * p + ln15);
    const float ln9 = std::log(9.0f);
    const float selectivity_rate = std::exp(q * (std::log(180.0f) - ln9) + ln9);
    // 1 - 0.01 * 100^p: 0.99 at no sharpness, 0 at full sharpness.
    const float ln_hundredth = std::log(0.01f);
    // At sharpness 0.5, p = 0.616 and the exponent is about 0.83.
    const float exponent = 1.0f - std::exp(p * (std::log(1.0f) - ln_hundredth) + ln_hundredth);

    out.sharpness_rate = sharpness_rate;
    out.selectivity_rate = selectivity_rate;
    out.high_frequency_exponent = exponent;
    // Each cap is twice the highest rate its control can reach, so the selectivity cap is 2 * 180.
    out.sharpness_rate_cap = 2.0f * c;
    out.selectivity_rate_cap = 360.0f;
    out.reference_frequency = 1000.0f;
    return true;
}

}  // namespace veyra::kest::primitives
