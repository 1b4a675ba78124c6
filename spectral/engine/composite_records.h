#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "design/engine_asset_records.h"
#include "spectral/engine/frame_operators.h"
#include "spectral/stream/config.h"

namespace veyra::kest::composite {

// The core's live controls. The first fields are the detector's (frame::
// Parameters) in the same order.
struct Parameters {
    DetectionMode mode = DetectionMode::soft;
    float selectivity = 0.0f;                  // 0..1
    float link = 0.0f;                         // 0..1
    float depth_gain = 0.0f;                   // >= 0, finite
    float input_gain = 1.0f;                   // >= 0, finite
    std::array<float, 2> balance{1.0f, 1.0f};  // 0..1 per used channel
    float mix = 1.0f;          // 0..1: share of the processed path inside the filter
    float output_gain = 1.0f;  // > 0, finite: level of the processed path or of the delta
    bool delta = false;        // output what the processing removes
    bool bypass = false;       // leave every frame unchanged
};

// Called once per used channel per frame on the audio thread, with the
// detector's gains (count floats); must not block.
using DisplayGainCallback = void (*)(void* context, unsigned channel, const float* gains,
                                     std::size_t count);

struct Configuration {
    std::size_t channels = 0;       // 1 or 2
    std::size_t window_length = 0;  // N: 1 .. fft_size/2
    std::size_t fft_size = 0;       // M: a power of two, 2 .. 131072
    std::size_t hop = 0;            // 1 .. N, dividing N
    std::size_t max_block = 0;      // 1 .. 1048576
    float synthesis_gain = 0.0f;    // > 0, finite
    spectral::stream::WindowMode window_mode = spectral::stream::WindowMode::analysis;
    std::size_t frame_offset = 0;        // <= hop
    double sample_rate = 0.0;            // > 0, finite
    std::int32_t overlap = 0;            // 1 .. 64, equal to N / hop
    std::uint32_t averaging_passes = 0;  // 0 .. 64
    Parameters parameters{};
    frame::Operators operators{};
    void* display_context = nullptr;
    DisplayGainCallback display_gain = nullptr;  // may be null
};

// The per-bin tables, bins = M/2+1 entries each, and the window, taper and
// synthesis window: exactly the views the engine assets expose, so the
// processor hands them over unchanged.
using Masks = engine_assets::MaskViews;
using Assets = engine_assets::AssetViews;

}  // namespace veyra::kest::composite
