#pragma once

#include "tools/harness/plugin_module.h"
#include "tools/render/audio_data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veyra::preset_lab {

// A plug-in state as a preset carries it: the component chunk and, when
// present, the controller chunk.
struct PluginState {
    std::vector<std::uint8_t> component;
    std::vector<std::uint8_t> controller;
};

// Renders audio through a plug-in bundle the way a host plays it: a fresh
// instance per render, the state loaded as hosts load a preset (component,
// then the same block to the controller, then the controller chunk), real-time
// process mode, 512-sample blocks. Main thread only. Throws HarnessError.
class BundleRenderer {
public:
    explicit BundleRenderer(const std::string& pluginPath);

    // `key`, when given, feeds the sidechain bus; it must be as long as
    // `main`. The result is latency-compensated and as long as `main`.
    render::AudioData render(const PluginState& state, const render::AudioData& main,
                             const render::AudioData* key = nullptr);

    harness::PluginModule& module() { return *module_; }

private:
    std::shared_ptr<harness::PluginModule> module_;
};

}  // namespace veyra::preset_lab
