#pragma once

#include "design/curve_records.h"
#include "design/engine_asset_records.h"
#include "design/generators.h"
#include "design/spatial_coefficient.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace veyra::kest::engine_assets {

// Checks a whole configuration in a fixed order and names the first failure:
// geometry (2), physical controls (3), nodes in order (4), angles (5).
Status validate(const Geometry& geometry, const PhysicalControls& physical, const Nodes& nodes,
                std::span<const float> correction_angles) noexcept;

// Every per-bin table the spectral engine reads each frame.
//
// Threads: prepare allocates and runs on the host thread (or on the audio
// thread when a geometry change forces it); rebuild never allocates and runs
// on the audio thread between frames. Neither locks: the owner must not let
// the engine read the views while prepare runs, or while rebuild copies its
// finished tables into the live set.
class EngineAssets {
public:
    struct Buffers {
        std::vector<float> frame_window;
        std::vector<float> fft_window;
        std::vector<float> fft_window_tail;
        std::vector<float> attack_step;
        std::vector<float> release_step;
        std::vector<float> base_selectivity;
        std::vector<float> selectivity_profile;
        std::vector<float> sensitivity_exponents;
        std::vector<float> frequency_axis;
        std::vector<float> correction_angles;
        std::vector<float> frequency_correction;
        std::vector<primitives::SpatialCoefficient> sharpness_filter;
        std::vector<primitives::SpatialCoefficient> selectivity_filter;
        std::vector<primitives::TemporalCoefficients> temporal;
        std::array<std::vector<float>, kCurveCount> node_responses;
        std::array<std::vector<float>, 2> sensitivity;
        std::array<curves::Curve, kCurveCount> curves{};
        float window_gain = 0.0f;

        // Sizes every table for the geometry, new entries zero. May throw
        // std::bad_alloc.
        void allocate(const Geometry& geometry);
        // Element-wise copy; both sides must have been allocated for the same
        // geometry.
        void copy_from(const Buffers& other) noexcept;
    };

    struct State {
        Geometry geometry{};
        PhysicalControls physical{};
        Nodes nodes{};
        Buffers live;     // what the views expose
        Buffers scratch;  // rebuild's target
    };

    EngineAssets() noexcept;
    ~EngineAssets();
    EngineAssets(const EngineAssets&) = delete;
    EngineAssets& operator=(const EngineAssets&) = delete;

    // Builds a complete new state and installs it only if every step
    // succeeded; the previous tables stay in force otherwise.
    Status prepare(const Geometry& geometry, const PhysicalControls& physical, const Nodes& nodes,
                   std::span<const float> correction_angles) noexcept;

    // Rebuilds the tables for the stored geometry without allocating.
    Status rebuild(const PhysicalControls& physical, const Nodes& nodes,
                   std::span<const float> correction_angles) noexcept;

    // Views stay valid until the next successful prepare; their contents
    // change at the next successful rebuild.
    AssetViews assets() const noexcept;
    MaskViews masks() const noexcept;

    // Null until the first successful prepare. The processor compares the
    // stored geometry to decide whether a rebuild suffices.
    const State* state() const noexcept { return state_.get(); }

private:
    std::unique_ptr<State> state_;
};

// Fills b for one configuration; on failure returns build_failed with b
// partly rewritten. Inputs must already have passed validate. Allocates
// nothing.
Status build(const Geometry& geometry, const PhysicalControls& physical, const Nodes& nodes,
             std::span<const float> correction_angles, EngineAssets::Buffers& b) noexcept;

}  // namespace veyra::kest::engine_assets
