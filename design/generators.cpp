/*
 * Computes the per-bin tables used for smoothing across frequency, smoothing across time,
 * selectivity and sensitivity. The generators are independent of each other and keep no state.
 * Each checks its inputs before its loop, so the loops run without error paths. The two smoothing
 * generators accept an empty span as success, while the two profiles need at least two bins
 * because they divide by count - 1.
 */
#include "design/generators.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include "spectral/numeric/numeric_checks.h"

namespace veyra::kest::primitives {

namespace {

constexpr std::size_t kMaxCount = 2147483647u;

using numeric::positive_finite;

bool non_negative_finite(double value) noexcept { return value >= 0.0 && std::isfinite(value); }

}  // namespace

bool generate_spatial_coefficients(SpatialDesign design,
                                   std::span<SpatialCoefficient> out) noexcept {
    const std::size_t count = out.size();
    if (count > kMaxCount) {
        return false;
    }
    if (!positive_finite(design.scaled_bin_count) || !positive_finite(design.reference_frequency) ||
        !positive_finite(design.sample_rate) || !positive_finite(design.rate_cap) ||
        !non_negative_finite(design.rate) || !non_negative_finite(design.high_frequency_exponent)) {
        return false;
    }
    const float half = 0.5f * design.sample_rate;
    // Halving the smallest subnormal rate rounds to zero, which would then be a divisor.
    if (!(half > 0.0f)) {
        return false;
    }
    // Ratio of the reference frequency to bin 1's frequency, the bin spacing
    // being half / count.
    const float x_ref = static_cast<float>(count) * (design.reference_frequency / half);
    if (std::isinf(x_ref)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // A pole of zero: bin 0 passes through unchanged and starts the recursion without a previous
    // bin.
    out[0] = {1.0f, -0.0f};

    const double rate = design.rate;
    const double cap = design.rate_cap;
    const double exponent = design.high_frequency_exponent;
    const double scaled_bins = design.scaled_bin_count;
    const double x_wide = x_ref;
    for (std::size_t k = 1; k < count; ++k) {
        double b = x_wide / static_cast<double>(k);
        // Below the reference frequency b is at least 1 and falls as 1 / k. Above it the exponent
        // reshapes the fall: with x_ref = 100 and an exponent of 0.5, bin 200 gets 0.71 instead of
        // 0.5, and an exponent of 0 holds b at 1.
        if (b < 1.0) {
            b = std::pow(b, exponent);
        }
        const double x = b * rate;
        // Soft limit that approaches the cap without reaching it; x equal to the cap gives half
        // the cap.
        const double limited = x * std::fabs(1.0 / (x / cap + 1.0));
        // A smaller limited value moves p towards 1 and so smooths over more bins. With a rate of
        // zero p is exactly 1, and every later bin repeats the value of bin 0.
        const double p = std::exp(-2.0 * std::numbers::pi * limited / scaled_bins);
        out[k] = {static_cast<float>(1.0 - p), -static_cast<float>(p)};
    }
    return true;
}

bool generate_temporal_coefficients(TemporalDesign design,
                                    std::span<TemporalCoefficients> out) noexcept {
    const std::size_t count = out.size();
    const double half_rate = 0.5 * design.sample_rate;
    // The frame size is checked before it is used as a divisor, and a negative bin count before
    // the cast to size_t can wrap it.
    if (!(design.attack > 0.0f) || !std::isfinite(design.attack) || !(design.release > 0.0f) ||
        !std::isfinite(design.release) || !positive_finite(design.sample_rate) ||
        design.frame_size <= 0 || design.overlap <= 0 || design.bins < 0 ||
        count != static_cast<std::size_t>(design.bins) || !valid_detection_mode(design.mode) ||
        !(half_rate > 0.0)) {
        return false;
    }

    const float fps = static_cast<float>(static_cast<double>(design.overlap) *
                                         (design.sample_rate / design.frame_size));
    if (!std::isfinite(fps)) {
        return false;
    }
    // Attack and release are therefore in milliseconds. At 48 kHz, a frame of 2048 and an overlap
    // of 4 give 93.75 frames per second, or 0.09375 per millisecond.
    const double frames_per_ms = static_cast<double>(fps) * 0.001;
    if (!(frames_per_ms > 0.0)) {
        return false;
    }
    const float attack_cap = 4.0f * design.attack;
    if (!(attack_cap > 0.0f) || !std::isfinite(attack_cap)) {
        return false;
    }
    if (count == 0) {
        return true;
    }

    // Bin count in units of the bins below 2 kHz.
    const float x = static_cast<float>(design.bins * (2000.0 / half_rate));
    if (!(x > 0.0f) || !std::isfinite(x)) {
        return false;
    }
    // q is largest at the first bin, so finding these products finite here covers every bin of the
    // loop.
    const float q0 = std::pow(x, 0.25f);
    if (!std::isfinite(q0)) {
        return false;
    }
    const float m = design.mode == DetectionMode::hard ? 4.0f : 1.0f;
    const float attack_quarter = 0.25f * design.attack;
    const float release_quarter = 0.25f * design.release;
    if (!std::isfinite(attack_quarter * q0 * m) || !std::isfinite(release_quarter * q0 * m)) {
        return false;
    }

    // 0.1 as a float, widened: the poles are defined by this value rather
    // than by the double nearest 0.1.
    const double remainder = static_cast<double>(0.1f);
    for (std::size_t k = 0; k < count; ++k) {
        const float q = std::pow(x / static_cast<float>(k + 1), 0.25f);
        const float ta = attack_quarter * q * m;
        // The attack limit is four times the attack, the release limit the release itself. Where q
        // is 1, an attack of 100 becomes 25 and is limited to 23.5; hard mode gives 100, limited
        // to 80.
        const float ta_limited = ta * std::fabs(1.0f / (ta / attack_cap + 1.0f));
        const float tr = q * release_quarter * m;
        const float tr_limited = tr * std::fabs(1.0f / (tr / design.release + 1.0f));
        // The time in frames sets the root of 0.1: 23.5 ms at 0.09375 frames per millisecond is
        // 2.2 frames, giving a pole of about 0.35. The 1e-9 floor keeps a vanishing time from
        // dividing by zero.
        const double attack_pole = std::pow(
            remainder, 1.0 / (std::max(static_cast<double>(ta_limited), 1e-9) * frames_per_ms));
        const double release_pole = std::pow(
            remainder, 1.0 / (std::max(static_cast<double>(tr_limited), 1e-9) * frames_per_ms));
        // The steps are subtracted in double before narrowing, which keeps their precision when a
        // pole is close to 1.
        out[k] = {static_cast<float>(attack_pole), static_cast<float>(1.0 - attack_pole),
                  static_cast<float>(release_pole), static_cast<float>(1.0 - release_pole)};
    }
    return true;
}

bool generate_base_selectivity_profile(std::span<float> out) noexcept {
    const std::size_t count = out.size();
    if (count < 2 || count > kMaxCount) {
        return false;
    }
    const float lo = std::pow(10.0f, 0.625f);
    const float hi = std::pow(10.0f, 1.0f);
    const float ln10 = std::log(10.0f);
    const float step = static_cast<float>(1.0 / static_cast<double>(count - 1));
    // Dividing by ln 10 turns the natural logarithm into log10, so halfway along the profile the
    // result is about 0.68.
    const float scale = 0.8f / ln10;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = std::log(static_cast<float>(i) * step * (hi - lo) + lo) * scale;
    }
    return true;
}

bool generate_sensitivity_frequency_exponents(double sample_rate, std::span<float> out) noexcept {
    const std::size_t count = out.size();
    if (count < 2 || count > kMaxCount || !positive_finite(sample_rate)) {
        return false;
    }
    const float nyquist = static_cast<float>(sample_rate * 0.5);
    if (!(nyquist > 0.0f)) {
        return false;
    }
    const float step = 1.0f / static_cast<float>(count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        // Unlike buildFrequencyAxis, the last bin here sits at Nyquist itself. The clamp stops
        // rounding in i * step from going past it.
        const float position = std::min(static_cast<float>(i) * step, 1.0f);
        // At 120 Hz the exponential is 1 and the result is 8.3 - 3.5 = 4.8.
        out[i] = 8.3f - 7.0f / (1.0f + std::exp((position * nyquist - 120.0f) * -0.01f));
    }
    return true;
}

}  // namespace veyra::kest::primitives
