#pragma once

// The engine as the processor builds it, through the product's own set-up
// derivation, from the factory raw values with a few core controls changed.
// At the factory settings: Depth 3, Sharpness 4.6, Selectivity 3.6, Attack 1,
// Release 0, Mix 100 %, soft mode, full stereo link, centred balance, a
// 12 dB/oct low cut at 450 Hz, bells at 1, 2.5, 5 (+6 dB) and 8 kHz and a
// 12 dB/oct high cut at 16 kHz.

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "design/engine_assets.h"
#include "params/parameter_catalogue.h"
#include "shell/processor/engine_setup.h"
#include "spectral/engine/prepared_audio_core.h"

namespace veyra::kest::testing {

struct EngineQuality {
    double sample_rate = 48000.0;
    unsigned oversample_index = 0;  // 1x, 2x, 4x
    unsigned resolution_index = 1;  // eco, normal, high, ultra
    std::size_t channels = 2;
    std::size_t max_block = 512;
};

// Raw values of the core controls, in the parameters' own units.
struct CoreControls {
    float depth = 3.0f;
    float sharpness = 4.6f;
    float selectivity = 3.6f;
    float attack = 1.0f;
    float release = 0.0f;
    float mix_percent = 100.0f;
    bool hard_mode = false;
};

inline RawState factory_raw(const EngineQuality& q, const CoreControls& c) {
    RawState raw{};
    const float* factory = factory_raw_state();
    std::copy(factory, factory + kParameterCount, raw.begin());
    raw[param::kDepth] = c.depth;
    raw[param::kSharpness] = c.sharpness;
    raw[param::kSelectivity] = c.selectivity;
    raw[param::kAttack] = c.attack;
    raw[param::kRelease] = c.release;
    raw[param::kMix] = c.mix_percent;
    raw[param::kMode] = c.hard_mode ? 1.0f : 0.0f;
    raw[param::kOversample] = static_cast<float>(q.oversample_index);
    raw[param::kResolution] = static_cast<float>(q.resolution_index);
    return raw;
}

// The engine assets and the core configuration the processor would derive.
struct FactoryEngine {
    RawState raw{};
    engine_setup::EngineInputs inputs;
    std::vector<float> angles;
    engine_assets::EngineAssets assets;

    explicit FactoryEngine(const EngineQuality& q = {}, const CoreControls& c = {}) : raw(factory_raw(q, c)) {
        const engine_setup::HostSetup host{q.sample_rate, engine_setup::ProcessMode::realtime, q.channels,
                                           q.max_block};
        if (!engine_setup::derive_engine_inputs(raw, host, inputs))
            throw std::runtime_error("the set-up refused the settings");
        angles.assign(engine_setup::bin_count(inputs.geometry), 0.0f);
        if (assets.prepare(inputs.geometry, inputs.physical, inputs.nodes, angles) != engine_assets::Status::ok)
            throw std::runtime_error("engine assets refused the settings");
    }

    composite::Parameters parameters() const { return engine_setup::core_parameters(inputs.physical, raw); }

    composite::Configuration configuration() const {
        return engine_setup::core_configuration(*assets.state(), raw);
    }
};

}  // namespace veyra::kest::testing
