// The audio thread's process call: edits and automation in, the block
// rendered in segments around the engine, display data captured.

#include <algorithm>
#include <cmath>

#include "params/parameter_catalogue.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "shell/processor/processor.h"

namespace veyra::kest {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

bool on(float raw) { return raw >= 0.5f; }

// One input channel as the renderer reads it: silence where the host gives
// nothing, flags it silent, or hands over a sample that is not finite.
struct InputChannel {
    const float* samples = nullptr;

    static InputChannel of(const AudioBusBuffers* bus, int32 channel) {
        InputChannel in;
        if (!bus || channel >= bus->numChannels || !bus->channelBuffers32) return in;
        if (bus->silenceFlags & (uint64{1} << channel)) return in;
        in.samples = bus->channelBuffers32[channel];
        return in;
    }

    float at(int32 i) const {
        if (!samples) return 0.0f;
        const float v = samples[i];
        return std::isfinite(v) ? v : 0.0f;
    }
};

}  // namespace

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
            if (queue->getPoint(points - 1, offset, value) != kResultOk) continue;
            if (model.setNormalized(id - kFirstParameterId, value)) modelDirty = true;
        }
    }

    if (data.numSamples < 0 || data.symbolicSampleSize != kSample32) return kResultFalse;
    if (data.numSamples > 0) {
        if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs) return kResultFalse;
        const AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        const auto channels = static_cast<int32>(mainChannels);
        if (in.numChannels != channels || out.numChannels != channels || !out.channelBuffers32)
            return kResultFalse;
        for (int32 c = 0; c < channels; ++c)
            if (!out.channelBuffers32[c]) return kResultFalse;
        out.silenceFlags = 0;
    }

    if (!applyModel(true)) return preparationOutOfMemory ? kOutOfMemory : kResultFalse;

    for (int32 position = 0; position < data.numSamples;) {
        const auto block = static_cast<int32>(maxBlockSize);
        if (block <= 0) return kResultFalse;
        const int32 end = std::min(position + block, data.numSamples);
        if (!processSegment(data, position, end - position)) {
            abandonBlock(data, position);
            return kResultFalse;
        }
        position = end;
    }

    publishState();
    sendSpectrum();
    return kResultOk;
}

bool Processor::processSegment(ProcessData& data, int32 offset, int32 n) noexcept {
    const RawState raw = model.snapshot();
    const bool stereo = mainChannels == 2;
    const bool midSide = stereo && on(raw[param::kStereoMode]);
    const bool keyListen = on(raw[param::kSidechainSoloOn]);
    const bool hostBypass = on(raw[param::kHostBypass]);
    const bool useSidechain = keyListen || on(raw[param::kSidechain]);
    const bool sidechainConnected = data.numInputs >= 2 && data.inputs && data.inputs[1].numChannels > 0;
    const float selected = raw[param::kSelectedBand];
    const bool auditioning = on(raw[param::kBandSoloOn]) && selected >= 0.0f && selected < 6.0f;

    const AudioBusBuffers* mainBus = data.inputs ? &data.inputs[0] : nullptr;
    const AudioBusBuffers* sideBus = sidechainConnected ? &data.inputs[1] : nullptr;
    const InputChannel in0 = InputChannel::of(mainBus, 0);
    const InputChannel in1 = stereo ? InputChannel::of(mainBus, 1) : InputChannel{};
    const InputChannel side0 = InputChannel::of(sideBus, 0);
    const InputChannel side1 = sidechainChannels == 2 ? InputChannel::of(sideBus, 1) : InputChannel{};

    for (int32 i = 0; i < n; ++i) {
        const int32 at = offset + i;
        const float a = in0.at(at);
        const float b = in1.at(at);
        dryBuffer[0][i] = a;
        dryBuffer[1][i] = b;
        float k0 = a;
        float k1 = b;
        if (useSidechain) {
            k0 = side0.at(at);
            k1 = side1.at(at);
            if (!stereo && sidechainChannels == 2) k0 = (k0 + k1) * 0.5f;
        }
        if (midSide) {
            mainBuffer[0][i] = a + b;
            mainBuffer[1][i] = a - b;
            keyBuffer[0][i] = k0 + k1;
            keyBuffer[1][i] = k0 - k1;
        } else {
            mainBuffer[0][i] = a;
            keyBuffer[0][i] = k0;
            if (stereo) {
                mainBuffer[1][i] = b;
                keyBuffer[1][i] = k1;
            }
        }
    }

    const auto frames = static_cast<std::size_t>(n);
    const std::array<std::span<const float>, 2> mainSpans{std::span<const float>(mainBuffer[0].data(), frames),
                                                          std::span<const float>(mainBuffer[1].data(), frames)};
    const std::array<std::span<const float>, 2> keySpans{std::span<const float>(keyBuffer[0].data(), frames),
                                                         std::span<const float>(keyBuffer[1].data(), frames)};
    const std::array<std::span<float>, 2> wetSpans{std::span<float>(wetBuffer[0].data(), frames),
                                                   std::span<float>(wetBuffer[1].data(), frames)};
    const std::size_t used = mainChannels;
    if (core.process_planar(std::span(mainSpans.data(), used), std::span(keySpans.data(), used),
                            std::span(wetSpans.data(), used), frames) != composite::Status::ok)
        return false;

    audition_math::ExplicitBiquad* section = auditioning ? audition.section() : nullptr;
    if (auditioning && !section) return false;

    const std::size_t length = keyDelay[0].size();
    float* out0 = data.outputs[0].channelBuffers32[0];
    float* out1 = stereo ? data.outputs[0].channelBuffers32[1] : nullptr;
    for (int32 i = 0; i < n; ++i) {
        const std::size_t p = delayPosition;
        const float w0 = wetBuffer[0][i];
        const float kd0 = keyDelay[0][p];
        const float dd0 = dryDelay[0][p];
        const float w1 = stereo ? wetBuffer[1][i] : 0.0f;
        const float kd1 = stereo ? keyDelay[1][p] : 0.0f;
        const float dd1 = stereo ? dryDelay[1][p] : 0.0f;
        for (std::size_t c = 0; c < used; ++c) {
            keyDelay[c][p] = keyBuffer[c][i];
            dryDelay[c][p] = dryBuffer[c][i];
        }
        delayPosition = (p + 1) % length;

        float o0 = keyListen ? kd0 : w0;
        float o1 = keyListen ? kd1 : w1;
        if (section) {
            o0 = section->process(0, o0);
            if (stereo) o1 = section->process(1, o1);
        }
        if (midSide) {
            const float l = (o0 + o1) * 0.5f;
            const float r = (o0 - o1) * 0.5f;
            o0 = l;
            o1 = r;
        }
        if (hostBypass) {
            o0 = dd0;
            o1 = dd1;
        }
        peak[0] = std::max(peak[0], std::fabs(o0));
        out0[offset + i] = o0;
        if (stereo) {
            peak[1] = std::max(peak[1], std::fabs(o1));
            out1[offset + i] = o1;
        }
        warmupCount = std::min<std::uint64_t>(length, warmupCount + 1);
    }
    samplesSinceSpectrum += static_cast<std::uint64_t>(n);
    return true;
}

void Processor::abandonBlock(ProcessData& data, int32 from) noexcept {
    // Most hosts play the buffer whatever the result, and it may still hold
    // the input: silence is the only safe content for what was not rendered.
    for (std::size_t c = 0; c < mainChannels; ++c)
        std::fill(data.outputs[0].channelBuffers32[c] + from, data.outputs[0].channelBuffers32[c] + data.numSamples,
                  0.0f);
    // A failed frame leaves the core refusing every later block until it is
    // reset; start it afresh so that the next block plays again.
    if (core.faulted()) core.reset();
}

void Processor::captureDisplayGain(void* context, unsigned channel, const float* gains,
                                   std::size_t count) noexcept {
    auto* self = static_cast<Processor*>(context);
    if (!self || !gains || channel > 1) return;
    if (!self->spectrumEnabled.load(std::memory_order_relaxed)) return;
    std::vector<float>& hold = self->displayGain[channel];
    if (count != hold.size()) return;
    for (std::size_t k = 0; k < count; ++k) hold[k] = std::min(hold[k], gains[k]);
    if (channel == 0) ++self->capturedFrames;
}

}  // namespace veyra::kest
