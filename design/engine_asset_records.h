#pragma once

#include "design/curve_records.h"
#include "design/detection_mode.h"
#include "design/spatial_coefficient.h"

#include <array>
#include <cstdint>
#include <span>

namespace veyra::kest::engine_assets {

struct Geometry {
    double sample_rate;                  // Hz
    std::uint64_t frame_size;            // 1..fft_size/2
    std::uint64_t fft_size;              // power of two, 2..131072
    std::uint64_t hop_size;              // 1..frame_size, divides frame_size
    std::uint32_t overlap;               // frame_size / hop_size, at most 64
    float scaled_bin_count;              // (fft_size/2 + 1) * 2048 / frame_size
    std::int32_t curve_rate_multiplier;  // 1..64
    std::int32_t oversampling;           // fft_size / frame_size, at most 64
    std::uint64_t channels;              // 1 or 2
    std::uint64_t max_block_size;        // 1..1048576
    std::uint64_t frame_offset;          // 0..hop_size
};

struct PhysicalControls {
    float threshold;    // linear, >= 0
    float sharpness;    // 0..1
    float selectivity;  // 0..1
    float attack;       // > 0
    float release;      // > 0
    DetectionMode hard_mode;
    float stereo_link;                    // 0..1
    float input_gain;                     // linear, >= 0
    std::array<float, 2> channel_weight;  // each 0..1
    float mix;                            // 0..1
    float output_gain;                    // linear, > 0
    bool delta;
};

struct NodeControls {
    bool enabled;
    curves::InternalType curve_type;  // at most 16
    float frequency;                  // Hz, > 0
    float sensitivity_db;             // 0 for the cuts
    float q;                          // > 0
    float balance;                    // 0..1: 0 channel 0 only, 1 channel 1 only
};

inline constexpr std::size_t kNodeCount = 6;
// The six nodes and the fixed 4 kHz bell.
inline constexpr std::size_t kCurveCount = 7;

using Nodes = std::array<NodeControls, kNodeCount>;

// 0 success; otherwise the first check that failed.
enum class Status : std::int32_t {
    ok = 0,
    not_prepared = 1,
    invalid_geometry = 2,
    invalid_physical_controls = 3,
    invalid_node_controls = 4,
    invalid_correction_angles = 5,
    build_failed = 6,
    out_of_memory = 7,
};

// Non-owning views of the live tables, shaped like the prepared core's
// inputs. Empty when nothing has been prepared.
struct MaskViews {
    std::span<const primitives::SpatialCoefficient> sharpness_filter;
    std::span<const primitives::SpatialCoefficient> selectivity_filter;
    std::span<const float> attack_step;
    std::span<const float> release_step;
    std::span<const float> selectivity_profile;
    std::span<const float> frequency_correction;
    std::array<std::span<const float>, 2> sensitivity;
};

struct AssetViews {
    std::span<const float> window;            // frame_window
    std::span<const float> taper;             // fft_window_tail
    std::span<const float> synthesis_window;  // not produced here: always empty
    MaskViews masks;
};

}  // namespace veyra::kest::engine_assets
