/*
 * Computes every table of one Buffers set from a validated configuration. build_tables runs the
 * steps in order of dependency: windows and their gain, smoothing coefficients, selectivity
 * profile, frequency axis and correction, node curves, channel sensitivities, and last a check of
 * the results. Later steps read what earlier ones left in the buffers, so the order matters. The
 * first step to return false ends the run, and build reports that as build_failed.
 */
#include "design/band_curves.h"
#include "design/control_transform.h"
#include "design/engine_assets.h"
#include "design/generators.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include "spectral/numeric/numeric_checks.h"

namespace veyra::kest::engine_assets {

namespace {

constexpr std::size_t kMaxWindow = 2147483647u;

// Periodic Hann: 0.5 * (1 - cos(2 pi i / n)), evaluated in double.
bool fill_hann(std::span<float> out) noexcept {
    const std::size_t n = out.size();
    // Zero would divide by zero below. A length of 1 passes but yields the single value 0, which
    // compute_window_gain then refuses for its zero mean.
    if (n < 1 || n > kMaxWindow) {
        return false;
    }
    const double inverse = 1.0 / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        // For n = 4 this gives 0, 0.5, 1, 0.5. The closing zero of a symmetric window is left out,
        // so that evenly shifted copies can add up to a constant.
        out[i] = static_cast<float>(
            0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) * inverse)));
    }
    return true;
}

using numeric::all_finite;

bool all_non_negative_finite(std::span<const float> table) noexcept {
    for (const float value : table) {
        // The negated comparison also catches NaN, which compares false with everything. Infinity
        // passes it and needs the second test.
        if (!(value >= 0.0f) || !std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

bool all_finite(std::span<const primitives::SpatialCoefficient> table) noexcept {
    for (const auto& entry : table) {
        if (!std::isfinite(entry.gain) || !std::isfinite(entry.feedback)) {
            return false;
        }
    }
    return true;
}

bool all_finite(std::span<const primitives::TemporalCoefficients> table) noexcept {
    for (const auto& entry : table) {
        if (!std::isfinite(entry.attack_pole) || !std::isfinite(entry.attack_step) ||
            !std::isfinite(entry.release_pole) || !std::isfinite(entry.release_step)) {
            return false;
        }
    }
    return true;
}

// Overlapped copies of the window sum to about mean * overlap; the gain
// undoes that.
bool compute_window_gain(const Geometry& g, EngineAssets::Buffers& b) noexcept {
    // An overlap of 0 would make the division at the end infinite.
    if (g.overlap == 0 || !all_finite(b.frame_window)) {
        return false;
    }
    float sum = 0.0f;
    for (const float value : b.frame_window) {
        sum += value;
    }
    const float mean = sum / static_cast<float>(b.frame_window.size());
    // Rejects a zero, negative or NaN mean before it is inverted.
    if (!(mean > 0.0f) || !std::isfinite(mean)) {
        return false;
    }
    // A Hann window of 1024 samples has a mean of 0.5. With overlap 4 the copies sum to about 2,
    // and the gain becomes (1 / 0.5) / 4 = 0.5.
    b.window_gain = (1.0f / mean) / static_cast<float>(g.overlap);
    return std::isfinite(b.window_gain);
}

bool build_node_curves(const Geometry& g, const PhysicalControls& c, const Nodes& nodes,
                       EngineAssets::Buffers& b) noexcept {
    // The same rate must go to generate and to evaluateGroupedMagnitude. With two different rates
    // the curves would land at the wrong frequencies.
    const float rate =
        curves::virtualRate(static_cast<float>(g.sample_rate), g.curve_rate_multiplier);
    if (!(rate > 0.0f) || !std::isfinite(rate)) {
        return false;
    }
    const std::size_t bins = b.frequency_axis.size();
    for (std::size_t i = 0; i < kNodeCount; ++i) {
        const NodeControls& node = nodes[i];
        // Types were validated, so generate cannot throw here.
        b.curves[i] =
            curves::generate(node.curve_type, {node.frequency, node.sensitivity_db, node.q, rate});
        // A disabled node still gets its curve generated, but the bypass bit fills its response
        // with 1, so compose_channels needs no special case for it.
        const curves::GroupedMagnitudeResult result = curves::evaluateGroupedMagnitude(
            b.curves[i], node.curve_type, b.frequency_axis, rate, b.node_responses[i],
            {node.enabled ? 0u : 1u, node.sensitivity_db});
        // Comparing the count as well confirms that the whole table was written.
        if (result.status != curves::GroupedMagnitudeResult::ok || result.count != bins) {
            return false;
        }
    }
    // The fixed presence bell every configuration carries.
    constexpr float kBellFrequency = 4000.0f;
    constexpr float kBellGainDb = 6.0f;
    // The higher q makes the bell narrower in hard mode.
    const float bell_q = c.hard_mode == DetectionMode::hard ? 1.0f : 0.8f;
    b.curves[6] =
        curves::generate(curves::InternalType::bell, {kBellFrequency, kBellGainDb, bell_q, rate});
    const curves::GroupedMagnitudeResult result =
        curves::evaluateGroupedMagnitude(b.curves[6], curves::InternalType::bell, b.frequency_axis,
                                         rate, b.node_responses[6], {0u, kBellGainDb});
    return result.status == curves::GroupedMagnitudeResult::ok && result.count == bins;
}

bool compose_channels(const Geometry& g, const Nodes& nodes, EngineAssets::Buffers& b) noexcept {
    curves::SensitivityInputs inputs{};
    for (std::size_t k = 0; k < kCurveCount; ++k) {
        inputs.responses[k] = b.node_responses[k];
        // nodes has six entries, so the seventh curve must not index it. Its balance of 0.5 gives
        // the bell full weight on both channels.
        inputs.balance[k] = k < kNodeCount ? nodes[k].balance : 0.5f;
    }
    inputs.exponents = b.sensitivity_exponents;
    inputs.mono = g.channels == 1;
    // Both tables are filled even for one channel. In mono they come out identical, because
    // composeSensitivity then ignores the channel.
    for (std::uint32_t channel = 0; channel < 2; ++channel) {
        inputs.channel = channel;
        if (curves::composeSensitivity(inputs, b.sensitivity[channel]) != 0) {
            return false;
        }
    }
    return true;
}

// Last gate before the tables can be published. Most tables only have to be finite, but node
// responses and sensitivities are magnitudes and must not be negative either. One bad entry fails
// the whole build.
bool final_checks(const EngineAssets::Buffers& b) noexcept {
    const std::span<const float> finite_tables[] = {
        b.frame_window,   b.fft_window,        b.fft_window_tail,     b.attack_step,
        b.release_step,   b.base_selectivity,  b.selectivity_profile, b.sensitivity_exponents,
        b.frequency_axis, b.correction_angles, b.frequency_correction};
    for (const auto table : finite_tables) {
        if (!all_finite(table)) {
            return false;
        }
    }
    if (!all_finite(std::span<const primitives::SpatialCoefficient>(b.sharpness_filter)) ||
        !all_finite(std::span<const primitives::SpatialCoefficient>(b.selectivity_filter)) ||
        !all_finite(std::span<const primitives::TemporalCoefficients>(b.temporal))) {
        return false;
    }
    for (const auto& table : b.node_responses) {
        if (!all_non_negative_finite(table)) {
            return false;
        }
    }
    for (const auto& table : b.sensitivity) {
        if (!all_non_negative_finite(table)) {
            return false;
        }
    }
    return b.window_gain > 0.0f && std::isfinite(b.window_gain);
}

bool build_tables(const Geometry& g, const PhysicalControls& c, const Nodes& nodes,
                  std::span<const float> angles, EngineAssets::Buffers& b) noexcept {
    if (!fill_hann(b.frame_window) || !fill_hann(b.fft_window)) {
        return false;
    }
    // The tail starts at the window's peak. For an FFT size of 8 it holds about 1, 0.854, 0.5 and
    // 0.146.
    const std::size_t half = b.fft_window.size() / 2;
    for (std::size_t i = 0; i < b.fft_window_tail.size(); ++i) {
        b.fft_window_tail[i] = b.fft_window[half + i];
    }
    if (!compute_window_gain(g, b)) {
        return false;
    }

    // One shape design feeds both filters below, which differ only in their rate and rate cap.
    primitives::ShapeDesign shape{};
    if (!primitives::design_shape({c.sharpness, c.selectivity, c.hard_mode}, shape)) {
        return false;
    }
    const float sample_rate = static_cast<float>(g.sample_rate);
    if (!primitives::generate_spatial_coefficients(
            {g.scaled_bin_count, shape.sharpness_rate, shape.reference_frequency, sample_rate,
             shape.high_frequency_exponent, shape.sharpness_rate_cap},
            b.sharpness_filter) ||
        !primitives::generate_spatial_coefficients(
            {g.scaled_bin_count, shape.selectivity_rate, shape.reference_frequency, sample_rate,
             shape.high_frequency_exponent, shape.selectivity_rate_cap},
            b.selectivity_filter)) {
        return false;
    }

    // The bin count comes from the allocated table, so the generator's argument and its output
    // span agree.
    const std::size_t bins = b.temporal.size();
    if (!primitives::generate_temporal_coefficients(
            {c.attack, c.release, c.hard_mode, g.sample_rate,
             static_cast<std::int32_t>(g.frame_size), static_cast<std::int32_t>(g.overlap),
             static_cast<std::int32_t>(bins)},
            b.temporal)) {
        return false;
    }
    // Splits the steps out of the combined records into the flat arrays that the views expose. The
    // poles stay in temporal.
    for (std::size_t k = 0; k < bins; ++k) {
        b.attack_step[k] = b.temporal[k].attack_step;
        b.release_step[k] = b.temporal[k].release_step;
    }

    if (!primitives::generate_base_selectivity_profile(b.base_selectivity) ||
        !primitives::generate_sensitivity_frequency_exponents(g.sample_rate,
                                                              b.sensitivity_exponents)) {
        return false;
    }

    // The profile moves from the base curve towards a flat 0.8 as
    // selectivity rises.
    if (b.selectivity_profile.size() != b.base_selectivity.size()) {
        return false;
    }
    // With selectivity 0.25, a base value of 0.6 becomes 0.6 * 0.75 + 0.8 * 0.25 = 0.65. At
    // selectivity 1 the base no longer counts and every bin is 0.8.
    const float keep = 1.0f - c.selectivity;
    for (std::size_t k = 0; k < b.selectivity_profile.size(); ++k) {
        b.selectivity_profile[k] = b.base_selectivity[k] * keep;
    }
    const float flat = 0.8f * c.selectivity;
    // At selectivity 0 the profile is already an exact copy of the base.
    if (flat != 0.0f) {
        for (float& value : b.selectivity_profile) {
            value += flat;
        }
    }

    // Has to run before build_node_curves, which evaluates each curve at these frequencies.
    curves::buildFrequencyAxis(g.sample_rate, b.frequency_axis);
    for (std::size_t k = 0; k < b.correction_angles.size(); ++k) {
        // Indexing angles by the table's size relies on the length check in build.
        b.correction_angles[k] = angles[k];
    }
    if (!curves::buildFrequencyCorrection(g.sample_rate, b.correction_angles,
                                          b.frequency_correction)) {
        return false;
    }

    // The operands run from left to right and stop at the first failure. compose_channels reads
    // the responses that build_node_curves has just written, and final_checks looks at the results
    // of both.
    return build_node_curves(g, c, nodes, b) && compose_channels(g, nodes, b) && final_checks(b);
}

}  // namespace

Status build(const Geometry& geometry, const PhysicalControls& physical, const Nodes& nodes,
             std::span<const float> correction_angles, EngineAssets::Buffers& b) noexcept {
    // The buffers may have been sized for another geometry than the one the angles were made for,
    // so the lengths are compared before any table is touched.
    if (correction_angles.size() != b.correction_angles.size()) {
        return Status::build_failed;
    }
    return build_tables(geometry, physical, nodes, correction_angles, b) ? Status::ok
                                                                         : Status::build_failed;
}

}  // namespace veyra::kest::engine_assets
