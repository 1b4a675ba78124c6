/*
 * Evaluates cascades of biquads as per-frequency magnitude tables, then combines seven such tables
 * into one channel's sensitivity curve. evaluateGroupedMagnitude computes the delays once per
 * frequency, runs each stage through response_at and folds the magnitudes by group.
 * composeSensitivity later multiplies the finished tables bin by bin, so a response of 1 is
 * neutral throughout. Neither keeps state, and both write into storage the caller has sized and
 * report mismatches by return value.
 */
#include "design/band_curves.h"

#include <cmath>
#include "spectral/numeric/numeric_checks.h"

namespace veyra::kest::curves {

namespace {

// e^{-jw} and e^{-2jw}: shared by every stage evaluated at one angle, so a
// cascade pays for the trigonometry once per frequency.
struct Delays {
    // The sine parts already carry the minus sign of e^{-jw}, so response_at can add its terms
    // without changing signs.
    double c1;
    double s1;
    double c2;
    double s2;
};

// e^{-2jw} is the square of e^{-jw}, which saves a second sine and cosine.
Delays delays_at(float angle) noexcept {
    const double w = angle;
    const double c = std::cos(w);
    const double s = -std::sin(w);
    // For w = pi/2, c is 0 and s is -1, which gives c2 = -1 and s2 = 0, that is e^{-j pi}.
    return {c, s, c * c - s * s, 2.0 * c * s};
}

// Numerator and denominator in double, divided by multiplying with the
// conjugate; 0/0 stays NaN for the caller to see.
Complex32 response_at(const RawStage& stage, const Delays& z) noexcept {
    const double num_re = stage.b0 + stage.b1 * z.c1 + stage.b2 * z.c2;
    const double num_im = stage.b1 * z.s1 + stage.b2 * z.s2;
    const double den_re = stage.a0 + stage.a1 * z.c1 + stage.a2 * z.c2;
    const double den_im = stage.a1 * z.s1 + stage.a2 * z.s2;
    const double den_norm = den_re * den_re + den_im * den_im;
    // A denominator of exactly zero makes both parts 0/0, so the result is NaN even when the
    // numerator is not zero.
    const double re = (num_re * den_re + num_im * den_im) / den_norm;
    const double im = (num_im * den_re - num_re * den_im) / den_norm;
    return {static_cast<float>(re), static_cast<float>(im)};
}

}  // namespace

Complex32 stageResponse(const RawStage& stage, float angle) noexcept {
    return response_at(stage, delays_at(angle));
}

float magnitude(Complex32 value) noexcept {
    return std::sqrt(value.re * value.re + value.im * value.im);
}

GroupedMagnitudeResult evaluateGroupedMagnitude(const Curve& curve, InternalType type,
                                                std::span<const float> frequencies, float rate,
                                                std::span<float> out,
                                                ResponseOptions options) noexcept {
    GroupedMagnitudeResult result{};
    if (frequencies.size() != out.size()) {
        result.status = GroupedMagnitudeResult::length_mismatch;
        return result;
    }
    // The stages array holds kMaxStages = 9 entries, and the loop below indexes it by this count.
    if (curve.stage_count >= 10) {
        result.status = GroupedMagnitudeResult::too_many_stages;
        return result;
    }
    const std::size_t length = out.size();
    if ((options.bypassed & 1u) != 0u) {
        for (float& value : out) {
            // A bypassed node yields 1 so that it drops out of the product in composeSensitivity.
            value = 1.0f;
        }
        result.count = length;
        return result;
    }
    if (length == 0) {
        return result;
    }
    // Returning here also keeps stages - 1 below from wrapping around.
    if (curve.stage_count == 0) {
        for (float& value : out) {
            value = 0.0f;
        }
        result.count = length;
        return result;
    }

    // Shelves and tilts settle at their DC gain; a tilt's bottom is the
    // negated gain.
    const float gain_db = type == InternalType::tilt ? -options.gain_db : options.gain_db;
    const float dc = std::exp(gain_db * numeric::kNepersPerDecibel);
    const float fallback =
        (type == InternalType::low_shelf || type == InternalType::tilt) ? dc : 1.0f;
    // Turns Hz into radians per sample: at a rate of 48000, 12000 Hz becomes pi/2.
    const float scale = 6.2831855f / rate;
    const std::size_t stages = static_cast<std::size_t>(curve.stage_count);
    const std::size_t last = stages - 1;

    for (std::size_t i = 0; i < length; ++i) {
        const Delays z = delays_at(frequencies[i] * scale);
        float sum = 0.0f;
        float h = 1.0f;
        for (std::size_t j = 0; j < stages; ++j) {
            Complex32 response = response_at(curve.stages[j], z);
            // Only the first entry is patched. A NaN further up stays in out, and final_checks
            // then rejects the build.
            if (i == 0 && (std::isnan(response.re) || std::isnan(response.im))) {
                response = {fallback, 0.0f};
                ++result.nan_fixups;
            }
            h *= magnitude(response);
            if (curve.group_end[j]) {
                sum += h;
                h = 1.0f;
            }
        }
        // Stages with magnitudes 2, 3 (flag set) and 0.5 give sum = 6 and h = 0.5, so the output
        // is 3. At least one flag must be set, because sum otherwise stays 0.
        if (stages > 1 && !curve.group_end[last]) {
            sum *= h;
        }
        out[i] = sum;
    }
    result.count = length;
    return result;
}

// Returns 0 on success, 1 when a table length differs from out, and 2 for a channel above 1
// outside mono.
int composeSensitivity(const SensitivityInputs& inputs, std::span<float> out) noexcept {
    const std::size_t n = out.size();
    if (inputs.exponents.size() != n) {
        return 1;
    }
    for (const auto& response : inputs.responses) {
        if (response.size() != n) {
            return 1;
        }
    }
    if (!inputs.mono && inputs.channel > 1u) {
        return 2;
    }
    const float cap = sourceCapScale();

    // Mono ignores balance and channel: each node acts fully.
    if (inputs.mono) {
        for (std::size_t i = 0; i < n; ++i) {
            float g = 1.0f;
            for (const auto& response : inputs.responses) {
                g *= response[i];
            }
            // Keeps the base of the power non-negative; fmax also turns a NaN product into 0.
            const float h = std::fmax(0.0f, g);
            out[i] = std::pow(harmonicLimit(h, cap), inputs.exponents[i]);
        }
        return 0;
    }

    // Balance 0 acts fully on channel 0 only, 1 on channel 1 only, 0.5 fully
    // on both; a partial weight blends the node towards the neutral 1.
    std::array<float, 7> weight{};
    for (std::size_t k = 0; k < weight.size(); ++k) {
        const float share = inputs.channel == 1u ? inputs.balance[k] : 1.0f - inputs.balance[k];
        // Balance 0.25 gives channel 1 a weight of 0.5, while channel 0 gets 2 * 0.75 = 1.5,
        // limited to 1.
        weight[k] = std::fmin(1.0f, 2.0f * share);
    }
    for (std::size_t i = 0; i < n; ++i) {
        float g = 1.0f;
        for (std::size_t k = 0; k < weight.size(); ++k) {
            // A response of 4 at weight 0.5 contributes 4 * 0.5 + 0.5 = 2.5.
            g *= std::fma(inputs.responses[k][i], weight[k], 1.0f - weight[k]);
        }
        const float h = std::fmax(0.0f, g);
        out[i] = std::pow(harmonicLimit(h, cap), inputs.exponents[i]);
    }
    return 0;
}

}  // namespace veyra::kest::curves
