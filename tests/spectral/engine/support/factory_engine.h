#pragma once

// Builds the engine the way the processor does at the factory settings, so
// tests and benchmarks run the core with realistic tables: Depth 3,
// Sharpness 4.6, Selectivity 3.6, Attack 1, Release 0, Mix 100 %, soft mode,
// full stereo link, centred balance, and the factory nodes (12 dB/oct low
// cut at 450 Hz, bells at 1, 2.5, 5 (+6 dB) and 8 kHz, 12 dB/oct high cut at
// 16 kHz).

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "design/control_transform.h"
#include "design/curve_records.h"
#include "design/engine_assets.h"
#include "spectral/engine/frame_operators.h"
#include "spectral/engine/prepared_audio_core.h"

namespace veyra::kest::testing {

struct EngineQuality {
    double sample_rate = 48000.0;
    std::size_t frame_length = 2048;
    unsigned oversample_index = 0;  // 1x, 2x, 4x
    unsigned resolution_index = 1;  // eco, normal, high, ultra
    std::size_t channels = 2;
    std::size_t max_block = 512;
};

struct CoreControls {
    float depth = 3.0f;
    float sharpness = 4.6f;
    float selectivity = 3.6f;
    float attack = 1.0f;
    float release = 0.0f;
    float mix_percent = 100.0f;
    std::uint32_t hard_mode = 0;
};

inline engine_assets::Geometry factory_geometry(const EngineQuality& q) {
    constexpr std::array<std::uint32_t, 4> overlaps{2, 4, 8, 16};
    const std::uint64_t fft_size = q.frame_length << (q.oversample_index + 1);
    const std::uint32_t overlap = overlaps.at(q.resolution_index);
    engine_assets::Geometry g{};
    g.sample_rate = q.sample_rate;
    g.frame_size = q.frame_length;
    g.fft_size = fft_size;
    g.hop_size = q.frame_length / overlap;
    g.overlap = overlap;
    g.scaled_bin_count = static_cast<float>(fft_size / 2 + 1) *
                         (2048.0f / static_cast<float>(q.frame_length));
    g.curve_rate_multiplier = 4;
    g.oversampling = 1 << (q.oversample_index + 1);
    g.channels = q.channels;
    g.max_block_size = q.max_block;
    g.frame_offset = 0;
    return g;
}

inline engine_assets::PhysicalControls physical_controls(const CoreControls& c) {
    primitives::CoreControlScalars s{};
    if (!primitives::transform_display_controls(
            {c.depth, c.sharpness, c.selectivity, c.attack, c.release, c.mix_percent}, s)) {
        throw std::runtime_error("display controls refused");
    }
    engine_assets::PhysicalControls p{};
    p.threshold = s.threshold;
    p.sharpness = s.sharpness;
    p.selectivity = s.selectivity;
    p.attack = s.attack;
    p.release = s.release;
    p.hard_mode = c.hard_mode;
    p.stereo_link = 1.0f;
    p.input_gain = 1.0f;
    p.channel_weight = {1.0f, 1.0f};
    p.mix = s.mix;
    p.output_gain = 1.0f;
    p.delta = false;
    return p;
}

inline engine_assets::Nodes factory_nodes() {
    using curves::publicMenuTypes;
    engine_assets::Nodes n{};
    n[0] = {true, static_cast<curves::InternalType>(1 + 4), 450.0f, 0.0f, 0.707f, 0.5f};
    n[1] = {true, publicMenuTypes[1], 1000.0f, 0.0f, 1.0f, 0.5f};
    n[2] = {true, publicMenuTypes[1], 2500.0f, 0.0f, 1.0f, 0.5f};
    n[3] = {true, publicMenuTypes[1], 5000.0f, 6.0f, 1.0f, 0.5f};
    n[4] = {true, publicMenuTypes[1], 8000.0f, 0.0f, 1.0f, 0.5f};
    n[5] = {true, static_cast<curves::InternalType>(1), 16000.0f, 0.0f, 0.707f, 0.5f};
    return n;
}

inline composite::Parameters core_parameters(const engine_assets::PhysicalControls& p) {
    composite::Parameters out{};
    out.mode = p.hard_mode;
    out.selectivity = p.selectivity;
    out.link = p.stereo_link;
    out.depth_gain = p.threshold;
    out.input_gain = p.input_gain;
    out.balance = p.channel_weight;
    out.mix = p.mix;
    out.output_gain = p.output_gain;
    out.delta = p.delta;
    out.bypass = false;
    return out;
}

// The engine assets and the core configuration the processor would derive.
struct FactoryEngine {
    EngineQuality quality;
    engine_assets::Geometry geometry{};
    engine_assets::PhysicalControls physical{};
    engine_assets::Nodes nodes{};
    std::vector<float> angles;
    engine_assets::EngineAssets assets;

    explicit FactoryEngine(const EngineQuality& q = {}, const CoreControls& c = {})
        : quality(q), geometry(factory_geometry(q)), physical(physical_controls(c)),
          nodes(factory_nodes()), angles(geometry.fft_size / 2 + 1, 0.0f) {
        if (assets.prepare(geometry, physical, nodes, angles) != engine_assets::Status::ok) {
            throw std::runtime_error("engine assets refused the factory settings");
        }
    }

    composite::Parameters parameters() const { return core_parameters(physical); }

    composite::Configuration configuration() const {
        composite::Configuration c{};
        c.channels = geometry.channels;
        c.window_length = geometry.frame_size;
        c.fft_size = geometry.fft_size;
        c.hop = geometry.hop_size;
        c.max_block = geometry.max_block_size;
        c.synthesis_gain = assets.state()->live.window_gain;
        c.window_mode = 1;
        c.frame_offset = geometry.frame_offset;
        c.sample_rate = geometry.sample_rate;
        c.overlap = static_cast<std::int32_t>(geometry.overlap);
        c.averaging_passes = static_cast<std::uint32_t>(geometry.oversampling);
        c.parameters = parameters();
        c.operators = frame::ScalarMathOperators::operators();
        return c;
    }
};

}  // namespace veyra::kest::testing
