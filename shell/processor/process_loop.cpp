// The audio thread's process call: edits and automation in, the block
// rendered in segments around the engine, display data captured.

#include <algorithm>

#include "params/parameter_catalogue.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "shell/processor/processor.h"

namespace veyra::kest {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Nothing where the bus lacks the channel, has no channel pointers or flags
// the channel silent.
InputChannel inputChannel(const AudioBusBuffers* bus, int32 channel) {
    // Callers ask for channel 0 or 1 only, so the shift below stays within the 64 flag bits.
    if (!bus || channel >= bus->numChannels || !bus->channelBuffers32) return {};
    // Bit c stands for channel c: a flag value of 2 marks only the second channel silent.
    if (bus->silenceFlags & (uint64{1} << channel)) return {};
    return {bus->channelBuffers32[channel]};
}

}  // namespace

// Edits are taken over before the host's automation, so automation wins when both touch a
// parameter in the same block. Buffers are checked only after that, which lets a call with no
// samples still deliver parameter changes, apply them and publish the state.
tresult PLUGIN_API Processor::process(ProcessData& data) {
    consumeManualEdits();

    if (IParameterChanges* changes = data.inputParameterChanges) {
        for (int32 i = 0; i < changes->getParameterCount(); ++i) {
            IParamValueQueue* queue = changes->getParameterData(i);
            if (!queue) continue;
            const ParamID id = queue->getParameterId();
            if (id < kFirstParameterId || id >= kFirstParameterId + kParameterCount) continue;
            const int32 points = queue->getPointCount();
            if (points <= 0) continue;
            int32 offset = 0;
            ParamValue value = 0.0;
            // Only the last point of a queue counts and its offset is ignored, so the value holds
            // from the first sample of the block and earlier points have no effect.
            if (queue->getPoint(points - 1, offset, value) != kResultOk) continue;
            if (model.setNormalized(id - kFirstParameterId, value)) modelDirty = true;
        }
    }

    if (data.numSamples < 0 || data.symbolicSampleSize != kSample32) return kResultFalse;
    if (data.numSamples > 0) {
        if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs) return kResultFalse;
        const AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        const auto channels = static_cast<int32>(host.channels);
        if (in.numChannels != channels || out.numChannels != channels || !out.channelBuffers32) return kResultFalse;
        for (int32 c = 0; c < channels; ++c)
            if (!out.channelBuffers32[c]) return kResultFalse;
        // The host may leave old flags here, and a set bit would declare the rendered channel
        // silent.
        out.silenceFlags = 0;
    }

    // Runs once ahead of the segments, so all of them are rendered with the same settings.
    if (!applyModel(true)) return preparationOutOfMemory ? kOutOfMemory : kResultFalse;

    for (int32 position = 0; position < data.numSamples;) {
        const auto block = static_cast<int32>(host.max_block_size);
        if (block <= 0) return kResultFalse;
        // Keeps each segment within the size the engine was set up for: 600 samples with a maximum
        // of 256 are rendered as 256, 256 and 88.
        const int32 end = std::min(position + block, data.numSamples);
        if (!processSegment(data, position, end - position)) {
            abandonBlock(data, position);
            return kResultFalse;
        }
        position = end;
    }

    // Reached only when every segment succeeded, or when there were none to render.
    handoff.publish(model);
    sendSpectrum();
    return kResultOk;
}

// One pass through capture, core and render: the router gathers the main and key signals, the core
// writes the wet signal from them, and the router combines the paths into the host's output.
bool Processor::processSegment(ProcessData& data, int32 offset, int32 n) noexcept {
    const engine_setup::SegmentRouting routing =
        engine_setup::segment_routing(model.snapshot(), host.channels, sidechainChannels);
    const bool sidechainConnected = data.numInputs >= 2 && data.inputs && data.inputs[1].numChannels > 0;
    const AudioBusBuffers* mainBus = data.inputs ? &data.inputs[0] : nullptr;
    const AudioBusBuffers* sideBus = sidechainConnected ? &data.inputs[1] : nullptr;
    const bool stereo = routing.channels == 2;
    const SegmentInputs inputs{inputChannel(mainBus, 0), stereo ? inputChannel(mainBus, 1) : InputChannel{},
                               inputChannel(sideBus, 0),
                               sidechainChannels == 2 ? inputChannel(sideBus, 1) : InputChannel{}};

    const auto first = static_cast<std::size_t>(offset);
    const auto frames = static_cast<std::size_t>(n);
    // Must come before the render, because a VST 3 host may pass the same buffers as input and
    // output.
    router.capture(inputs, first, frames, routing);
    if (core.process_planar(router.engineMain(), router.engineKey(), router.engineWet(), frames) !=
        composite::Status::ok)
        return false;

    audition_math::ExplicitBiquad* section = routing.band_audition ? audition.section() : nullptr;
    // An audition without its filter fails the segment, and process then silences the rest of the
    // block rather than playing the signal unfiltered.
    if (routing.band_audition && !section) return false;
    router.render(data.outputs[0].channelBuffers32, first, frames, routing, section, display.peaks());
    display.countRendered(frames);
    return true;
}

// Relies on the output pointers checked in process. If a block of 512 fails at position 256,
// samples 0 to 255 stay as rendered and 256 to 511 become zero.
void Processor::abandonBlock(ProcessData& data, int32 from) noexcept {
    // Most hosts play the buffer whatever the result, and it may still hold
    // the input: silence is the only safe content for what was not rendered.
    for (std::size_t c = 0; c < host.channels; ++c)
        std::fill(data.outputs[0].channelBuffers32[c] + from, data.outputs[0].channelBuffers32[c] + data.numSamples,
                  0.0f);
    // A failed frame leaves the core refusing every later block until it is
    // reset; start it afresh so that the next block plays again.
    if (core.faulted()) core.reset();
}

void Processor::captureDisplayGain(void* context, unsigned channel, const float* gains, std::size_t count) noexcept {
    auto* self = static_cast<Processor*>(context);
    if (!self) return;
    // A relaxed load is enough for a flag read on its own; a frame more or less held around the
    // switch only affects the display.
    if (!self->spectrumEnabled.load(std::memory_order_relaxed)) return;
    self->display.holdGains(channel, gains, count);
}

}  // namespace veyra::kest
