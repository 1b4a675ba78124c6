/*
 * Owns the table sets behind the views and decides when new tables become visible. prepare builds
 * a whole new State on the side and swaps it in, while rebuild fills the scratch set and copies it
 * over the live one. Both validate first and publish last, so a failure at any step leaves the
 * live tables and the stored controls as they were. rebuild depends on an earlier successful
 * prepare for its geometry and storage.
 */
#include "design/engine_assets.h"

#include <algorithm>
#include <new>

namespace veyra::kest::engine_assets {

void EngineAssets::Buffers::allocate(const Geometry& geometry) {
    const std::size_t frame = geometry.frame_size;
    const std::size_t fft = geometry.fft_size;
    // A real transform of fft points has fft / 2 + 1 distinct bins, for example 1025 for 2048.
    const std::size_t bins = fft / 2 + 1;
    frame_window.assign(frame, 0.0f);
    fft_window.assign(fft, 0.0f);
    fft_window_tail.assign(fft / 2, 0.0f);
    // A new per-bin table has to be added here and in copy_from; otherwise it stays empty or
    // rebuild never publishes it.
    for (auto* table :
         {&attack_step, &release_step, &base_selectivity, &selectivity_profile,
          &sensitivity_exponents, &frequency_axis, &correction_angles, &frequency_correction}) {
        table->assign(bins, 0.0f);
    }
    sharpness_filter.assign(bins, {});
    selectivity_filter.assign(bins, {});
    temporal.assign(bins, {});
    for (auto& table : node_responses) {
        table.assign(bins, 0.0f);
    }
    for (auto& table : sensitivity) {
        table.assign(bins, 0.0f);
    }
}

void EngineAssets::Buffers::copy_from(const Buffers& other) noexcept {
    // Same sizes on both sides, so std::copy never reallocates.
    const auto copy = [](const auto& from, auto& to) {
        // Writes into the existing storage, so the destination keeps its address and spans already
        // handed out still point at it. A destination shorter than its source would be overrun.
        std::copy(from.begin(), from.end(), to.begin());
    };
    copy(other.frame_window, frame_window);
    copy(other.fft_window, fft_window);
    copy(other.fft_window_tail, fft_window_tail);
    copy(other.attack_step, attack_step);
    copy(other.release_step, release_step);
    copy(other.base_selectivity, base_selectivity);
    copy(other.selectivity_profile, selectivity_profile);
    copy(other.sensitivity_exponents, sensitivity_exponents);
    copy(other.frequency_axis, frequency_axis);
    copy(other.correction_angles, correction_angles);
    copy(other.frequency_correction, frequency_correction);
    copy(other.sharpness_filter, sharpness_filter);
    copy(other.selectivity_filter, selectivity_filter);
    copy(other.temporal, temporal);
    for (std::size_t k = 0; k < node_responses.size(); ++k) {
        copy(other.node_responses[k], node_responses[k]);
    }
    for (std::size_t k = 0; k < sensitivity.size(); ++k) {
        copy(other.sensitivity[k], sensitivity[k]);
    }
    curves = other.curves;
    window_gain = other.window_gain;
}

EngineAssets::EngineAssets() noexcept = default;
EngineAssets::~EngineAssets() = default;

Status EngineAssets::prepare(const Geometry& geometry, const PhysicalControls& physical,
                             const Nodes& nodes,
                             std::span<const float> correction_angles) noexcept {
    // Must come before allocation, because the table sizes are taken straight from the geometry.
    const Status valid = validate(geometry, physical, nodes, correction_angles);
    if (valid != Status::ok) {
        return valid;
    }
    std::unique_ptr<State> fresh;
    // prepare is noexcept, so an exception that escaped from the allocations would end the
    // program.
    try {
        fresh = std::make_unique<State>();
        fresh->geometry = geometry;
        fresh->live.allocate(geometry);
        fresh->scratch.allocate(geometry);
    } catch (const std::bad_alloc&) {
        return Status::out_of_memory;
    } catch (...) {
        // std::length_error and the like mean the same here: no storage.
        return Status::out_of_memory;
    }
    // Builds straight into the new live set, which no view can reach yet. scratch keeps its zeros
    // until the first rebuild.
    const Status built = build(geometry, physical, nodes, correction_angles, fresh->live);
    if (built != Status::ok) {
        return built;
    }
    fresh->physical = physical;
    fresh->nodes = nodes;
    // Frees the previous State, so views taken before this point dangle and must be fetched again.
    state_ = std::move(fresh);
    return Status::ok;
}

Status EngineAssets::rebuild(const PhysicalControls& physical, const Nodes& nodes,
                             std::span<const float> correction_angles) noexcept {
    if (!state_) {
        return Status::not_prepared;
    }
    const Status valid = validate(state_->geometry, physical, nodes, correction_angles);
    if (valid != Status::ok) {
        return valid;
    }
    // A failed build may leave scratch half written, which does no harm to the live set.
    const Status built =
        build(state_->geometry, physical, nodes, correction_angles, state_->scratch);
    if (built != Status::ok) {
        return built;
    }
    // Copies rather than swaps, since swapping the vectors would leave existing views pointing at
    // the scratch storage.
    state_->live.copy_from(state_->scratch);
    // Stored only now, so the recorded controls describe the tables in live.
    state_->physical = physical;
    state_->nodes = nodes;
    return Status::ok;
}

MaskViews EngineAssets::masks() const noexcept {
    if (!state_) {
        return {};
    }
    const Buffers& live = state_->live;
    return {live.sharpness_filter,
            live.selectivity_filter,
            live.attack_step,
            live.release_step,
            live.selectivity_profile,
            live.frequency_correction,
            {live.sensitivity[0], live.sensitivity[1]}};
}

AssetViews EngineAssets::assets() const noexcept {
    if (!state_) {
        return {};
    }
    const Buffers& live = state_->live;
    return {live.frame_window, live.fft_window_tail, {}, masks()};
}

}  // namespace veyra::kest::engine_assets
