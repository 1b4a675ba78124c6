#include "shell/processor/signal_router.h"

#include <algorithm>

namespace veyra::kest {

void SignalRouter::prepare(std::size_t maxBlock, std::size_t delayLength) {
    for (std::size_t c = 0; c < 2; ++c) {
        mainBuffer[c].assign(maxBlock, 0.0f);
        keyBuffer[c].assign(maxBlock, 0.0f);
        wetBuffer[c].assign(maxBlock, 0.0f);
        dryBuffer[c].assign(maxBlock, 0.0f);
        keyDelay[c].assign(delayLength, 0.0f);
        dryDelay[c].assign(delayLength, 0.0f);
    }
    delayPosition = 0;
    warmupCount = 0;
}

void SignalRouter::reset() noexcept {
    for (std::size_t c = 0; c < 2; ++c) {
        std::fill(keyDelay[c].begin(), keyDelay[c].end(), 0.0f);
        std::fill(dryDelay[c].begin(), dryDelay[c].end(), 0.0f);
    }
    delayPosition = 0;
    warmupCount = 0;
}

void SignalRouter::capture(const SegmentInputs& in, std::size_t offset, std::size_t n,
                           const engine_setup::SegmentRouting& routing) noexcept {
    const bool stereo = routing.channels == 2;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = offset + i;
        const float a = in.main0.at(at);
        const float b = in.main1.at(at);
        dryBuffer[0][i] = a;
        dryBuffer[1][i] = b;
        float k0 = a;
        float k1 = b;
        if (routing.use_sidechain) {
            k0 = in.side0.at(at);
            k1 = in.side1.at(at);
            if (routing.average_key) k0 = (k0 + k1) * 0.5f;
        }
        // Sum and difference without the factor one half: decoding halves.
        if (routing.mid_side) {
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
    used = routing.channels;
    for (std::size_t c = 0; c < 2; ++c) {
        mainSpans[c] = std::span<const float>(mainBuffer[c].data(), n);
        keySpans[c] = std::span<const float>(keyBuffer[c].data(), n);
        wetSpans[c] = std::span<float>(wetBuffer[c].data(), n);
    }
}

void SignalRouter::render(float* const* outputs, std::size_t offset, std::size_t n,
                          const engine_setup::SegmentRouting& routing, audition_math::ExplicitBiquad* audition,
                          std::array<float, 2>& peak) noexcept {
    const bool stereo = routing.channels == 2;
    const std::size_t length = keyDelay[0].size();
    float* out0 = outputs[0];
    float* out1 = stereo ? outputs[1] : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        // Read before write: both lines delay by exactly one frame length.
        const std::size_t p = delayPosition;
        const float w0 = wetBuffer[0][i];
        const float kd0 = keyDelay[0][p];
        const float dd0 = dryDelay[0][p];
        const float w1 = stereo ? wetBuffer[1][i] : 0.0f;
        const float kd1 = stereo ? keyDelay[1][p] : 0.0f;
        const float dd1 = stereo ? dryDelay[1][p] : 0.0f;
        for (std::size_t c = 0; c < routing.channels; ++c) {
            keyDelay[c][p] = keyBuffer[c][i];
            dryDelay[c][p] = dryBuffer[c][i];
        }
        delayPosition = (p + 1) % length;

        float o0 = routing.key_listen ? kd0 : w0;
        float o1 = routing.key_listen ? kd1 : w1;
        if (audition) {
            o0 = audition->process(0, o0);
            if (stereo) o1 = audition->process(1, o1);
        }
        if (routing.mid_side) {
            const float l = (o0 + o1) * 0.5f;
            const float r = (o0 - o1) * 0.5f;
            o0 = l;
            o1 = r;
        }
        if (routing.host_bypass) {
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
}

}  // namespace veyra::kest
