/*
 * Each render builds a new plug-in instance from the shared module, brings it up in a fixed order
 * (state, bus layout, process setup, activation) and then streams the input through it block by
 * block. Silence follows the input for as many samples as the plug-in's latency, so the delayed
 * end of the signal still comes out, and the delay is removed while the output is stored. A step
 * checked with `require` that is refused ends the render with an exception.
 */
#include "tools/preset_lab/bundle_renderer.h"

#include "tools/harness/harness_error.h"
#include "tools/harness/plugin_instance.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>

namespace veyra::preset_lab {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Both the block size announced at setup and the step of the render loop; the last block may be
// shorter, never longer.
constexpr int32 kBlock = 512;

SpeakerArrangement layout(const render::AudioData& audio) {
    return audio.channelCount() == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
}

void require(tresult result, const char* what) {
    if (result != kResultOk) {
        throw harness::HarnessError(std::string("the plug-in refused ") + what);
    }
}

}  // namespace

// The `false` makes the IPtr take over the new context's first reference instead of adding
// another, which would keep it from being freed.
BundleRenderer::BundleRenderer(const std::string& pluginPath)
    : module_(harness::PluginModule::load(pluginPath, IPtr<harness::HostContext>(new harness::HostContext, false))) {}

render::AudioData BundleRenderer::render(const PluginState& state, const render::AudioData& main,
                                         const render::AudioData* key) {
    auto instance = harness::PluginInstance::create(module_);
    require(instance->setProcessorState(state.component), "the component state");
    require(instance->setControllerComponentState(state.component), "the component state in the controller");
    if (!state.controller.empty()) {
        require(instance->setControllerState(state.controller), "the controller state");
    }

    // Two input layouts are passed even without a key. The second then copies the main layout, and
    // its bus is not activated.
    SpeakerArrangement inputs[] = {layout(main), key != nullptr ? layout(*key) : layout(main)};
    SpeakerArrangement outputs[] = {layout(main)};
    require(instance->setBusArrangements(inputs, outputs), "the bus layout");
    if (key != nullptr) {
        require(instance->activateBus(kInput, 1, true), "the sidechain bus");
    }
    require(instance->setupProcessing({kRealtime, kSample32, kBlock, static_cast<SampleRate>(main.sampleRate)}),
            "the process setup");
    // VST 3 wants the bus layout and process setup settled while the component is inactive, so
    // activation comes after them.
    require(instance->setActive(true), "to activate");
    instance->setProcessing(true);

    const std::size_t frames = main.frames();
    const std::size_t latency = instance->latencySamples();
    render::AudioData out;
    out.sampleRate = main.sampleRate;
    out.channels.assign(main.channels.size(), std::vector<float>(frames, 0.0f));
    const auto feed = [&](const render::AudioData& from, int32 bus, std::size_t at, int32 n) {
        for (std::size_t c = 0; c < from.channels.size(); ++c) {
            auto target = instance->input(bus, static_cast<int32>(c));
            for (int32 i = 0; i < n; ++i) {
                const std::size_t s = at + static_cast<std::size_t>(i);
                // The bound is the main signal's length for the key too, so a shorter key would be
                // read past its end.
                target[static_cast<std::size_t>(i)] = s < frames ? from.channels[c][s] : 0.0f;
            }
        }
    };
    // With 1000 frames and a latency of 600, 1600 samples are run, in blocks of 512, 512, 512 and
    // 64.
    for (std::size_t at = 0; at < frames + latency;) {
        const auto n = static_cast<int32>(std::min<std::size_t>(kBlock, frames + latency - at));
        feed(main, 0, at, n);
        if (key != nullptr) feed(*key, 1, at, n);
        require(instance->process(n), "to process a block");
        for (std::size_t c = 0; c < out.channels.size(); ++c) {
            const auto processed = instance->output(0, static_cast<int32>(c));
            for (int32 i = 0; i < n; ++i) {
                const std::size_t s = at + static_cast<std::size_t>(i);
                // In that example output samples 0 to 599 are dropped, sample 600 lands at index 0
                // and sample 1599 at index 999.
                if (s >= latency && s - latency < frames) out.channels[c][s - latency] = processed[static_cast<std::size_t>(i)];
            }
        }
        at += static_cast<std::size_t>(n);
        instance->pumpRunLoop();
    }
    instance->shutdown();
    return out;
}

}  // namespace veyra::preset_lab
