/*
 * Decides whether a complete set of engine inputs may be used, and reports the first group that
 * fails. The groups are tested in a fixed order: geometry, physical controls, nodes, then
 * correction angles. Geometry has to come first because the expected number of angles is derived
 * from its FFT size. Nothing is modified, so a rejected set can be corrected and tested again.
 */
#include "design/engine_assets.h"

#include <cmath>
#include "spectral/numeric/numeric_checks.h"

namespace veyra::kest::engine_assets {

namespace {

using numeric::positive_finite;

bool non_negative_finite(float value) noexcept { return value >= 0.0f && std::isfinite(value); }

// Accepts zero of either sign, rejects NaN.
bool unit_range(float value) noexcept { return value >= 0.0f && value <= 1.0f; }

bool geometry_valid(const Geometry& g) noexcept {
    // Written as a negated comparison so that NaN, which fails every ordering test, is rejected
    // too.
    if (!(g.sample_rate > 0.0) || !std::isfinite(g.sample_rate)) {
        return false;
    }
    // A power of two shares no set bit with the number below it: 4096 & 4095 is 0, while 3000 &
    // 2999 is not.
    if (g.fft_size < 2 || g.fft_size > 131072 || (g.fft_size & (g.fft_size - 1)) != 0) {
        return false;
    }
    if (g.frame_size < 1 || g.frame_size > g.fft_size / 2) {
        return false;
    }
    // The lower bound is tested first, so the modulo cannot divide by zero.
    if (g.hop_size < 1 || g.hop_size > g.frame_size || g.frame_size % g.hop_size != 0) {
        return false;
    }
    // The division is exact by now; a frame of 2048 with a hop of 512 requires an overlap of 4.
    if (g.overlap > 64 || g.overlap != g.frame_size / g.hop_size) {
        return false;
    }
    if (!(g.scaled_bin_count > 0.0f)) {
        return false;
    }
    if (g.curve_rate_multiplier < 1 || g.curve_rate_multiplier > 64) {
        return false;
    }
    // Since the frame divides a power of two, frame, hop and overlap are powers of two as well.
    // Negative oversampling is turned away before the unsigned cast could wrap it. An FFT of 4096
    // with a frame of 2048 requires 2.
    if (g.fft_size % g.frame_size != 0 || g.oversampling > 64 || g.oversampling < 0 ||
        static_cast<std::uint64_t>(g.oversampling) != g.fft_size / g.frame_size) {
        return false;
    }
    if (g.channels != 1 && g.channels != 2) {
        return false;
    }
    if (g.max_block_size < 1 || g.max_block_size > 1048576) {
        return false;
    }
    return g.frame_offset <= g.hop_size;
}

bool physical_valid(const PhysicalControls& c) noexcept {
    return non_negative_finite(c.threshold) && unit_range(c.sharpness) &&
           unit_range(c.selectivity) && positive_finite(c.attack) && positive_finite(c.release) &&
           valid_detection_mode(c.hard_mode) && unit_range(c.stereo_link) &&
           non_negative_finite(c.input_gain) && unit_range(c.channel_weight[0]) &&
           unit_range(c.channel_weight[1]) && unit_range(c.mix) && positive_finite(c.output_gain);
}

bool node_valid(const NodeControls& node) noexcept {
    return node.curve_type <= curves::kLastInternalType && positive_finite(node.frequency) &&
           std::isfinite(node.sensitivity_db) && positive_finite(node.q) &&
           unit_range(node.balance);
}

}  // namespace

Status validate(const Geometry& geometry, const PhysicalControls& physical, const Nodes& nodes,
                std::span<const float> correction_angles) noexcept {
    if (!geometry_valid(geometry)) {
        return Status::invalid_geometry;
    }
    if (!physical_valid(physical)) {
        return Status::invalid_physical_controls;
    }
    for (const NodeControls& node : nodes) {
        if (!node_valid(node)) {
            return Status::invalid_node_controls;
        }
    }
    // One angle per bin from DC to Nyquist, so an FFT of 4096 needs 2049.
    if (correction_angles.size() != geometry.fft_size / 2 + 1 ||
        correction_angles.data() == nullptr) {
        return Status::invalid_correction_angles;
    }
    for (const float angle : correction_angles) {
        if (!std::isfinite(angle)) {
            return Status::invalid_correction_angles;
        }
    }
    return Status::ok;
}

}  // namespace veyra::kest::engine_assets
