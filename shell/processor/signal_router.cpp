#include "shell/processor/signal_router.h"

#include <algorithm>
#include <cstring>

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

namespace {

// n samples of one host channel from `offset` on, silence for a missing
// channel and for every sample that is not finite; one pass that runs in
// vectors (v - v is 0 exactly for finite v).
void copyFinite(const InputChannel& in, std::size_t offset, std::size_t n, float* out) noexcept {
    if (in.samples == nullptr) {
        std::fill_n(out, n, 0.0f);
        return;
    }
    const float* source = in.samples + offset;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = source[i];
        out[i] = v - v == 0.0f ? v : 0.0f;
    }
}

// The largest of `peak` and the absolute values of x, NaN left out as
// std::max(peak, |v|) leaves it out; four lanes at a time, since the order
// in which a maximum is taken does not change it.
float largestSize(const float* x, std::size_t n, float peak) noexcept {
    using Four = float __attribute__((vector_size(16)));
    using Bits = std::int32_t __attribute__((vector_size(16)));
    Four lanes{peak, peak, peak, peak};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Bits bits;
        std::memcpy(&bits, x + i, sizeof bits);
        bits &= 0x7fffffff;
        Four v;
        std::memcpy(&v, &bits, sizeof v);
        lanes = v > lanes ? v : lanes;
    }
    float m = peak;
    for (int l = 0; l < 4; ++l) m = std::max(m, lanes[l]);
    for (; i < n; ++i) m = std::max(m, std::fabs(x[i]));
    return m;
}

}  // namespace

void SignalRouter::capture(const SegmentInputs& in, std::size_t offset, std::size_t n,
                           const engine_setup::SegmentRouting& routing) noexcept {
    const bool stereo = routing.channels == 2;
    float* const dry0 = dryBuffer[0].data();
    float* const dry1 = dryBuffer[1].data();
    copyFinite(in.main0, offset, n, dry0);
    copyFinite(in.main1, offset, n, dry1);
    float* const main0 = mainBuffer[0].data();
    float* const main1 = mainBuffer[1].data();
    float* const key0 = keyBuffer[0].data();
    float* const key1 = keyBuffer[1].data();
    if (routing.use_sidechain) {
        copyFinite(in.side0, offset, n, key0);
        copyFinite(in.side1, offset, n, key1);
        if (routing.average_key) {
            for (std::size_t i = 0; i < n; ++i) key0[i] = (key0[i] + key1[i]) * 0.5f;
        }
    }
    // Sum and difference without the factor one half: decoding halves.
    if (routing.mid_side) {
        for (std::size_t i = 0; i < n; ++i) {
            main0[i] = dry0[i] + dry1[i];
            main1[i] = dry0[i] - dry1[i];
        }
        if (routing.use_sidechain) {
            for (std::size_t i = 0; i < n; ++i) {
                const float a = key0[i];
                const float b = key1[i];
                key0[i] = a + b;
                key1[i] = a - b;
            }
        }
    } else {
        std::copy_n(dry0, n, main0);
        if (stereo) std::copy_n(dry1, n, main1);
    }
    used = routing.channels;
    // Without a sidechain the key is the engine's input itself: the same
    // buffers, which also tells the engine so without comparing samples.
    keyIsMain = !routing.use_sidechain;
    for (std::size_t c = 0; c < 2; ++c) {
        mainSpans[c] = std::span<const float>(mainBuffer[c].data(), n);
        keySpans[c] = std::span<const float>((keyIsMain ? mainBuffer : keyBuffer)[c].data(), n);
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
    if (length == 0) {
        return;  // not prepared: there is no delay line to run through
    }
    // The key is in the engine's input buffers when it is the input; the
    // engine is done with them by now.
    std::array<std::vector<float>, 2>& keySegment = keyIsMain ? mainBuffer : keyBuffer;
    // The segment trades places with the delay lines, in runs up to their
    // end: afterwards the block buffers hold the key and dry signals of one
    // frame length ago, and the lines hold this segment's for the next pass.
    std::size_t p = delayPosition;
    for (std::size_t done = 0; done < n;) {
        const std::size_t run = std::min(n - done, length - p);
        for (std::size_t c = 0; c < routing.channels; ++c) {
            std::swap_ranges(keySegment[c].data() + done, keySegment[c].data() + done + run,
                             keyDelay[c].data() + p);
            std::swap_ranges(dryBuffer[c].data() + done, dryBuffer[c].data() + done + run,
                             dryDelay[c].data() + p);
        }
        done += run;
        p = p + run == length ? 0 : p + run;
    }
    delayPosition = p;

    const float* const wet0 = wetBuffer[0].data();
    const float* const wet1 = wetBuffer[1].data();
    const float* const key0 = keySegment[0].data();
    const float* const key1 = keySegment[1].data();
    const float* const dry0 = dryBuffer[0].data();
    const float* const dry1 = dryBuffer[1].data();
    float* const o0 = out0 + offset;
    float* const o1 = stereo ? out1 + offset : nullptr;
    const float* const source0 = routing.key_listen ? key0 : wet0;
    const float* const source1 = routing.key_listen ? key1 : wet1;
    if (audition != nullptr) {
        // A soloed node's filter runs sample by sample, on bypassed output
        // too, so that its state keeps in step with the signal.
        for (std::size_t i = 0; i < n; ++i) {
            float a = audition->process(0, source0[i]);
            float b = stereo ? audition->process(1, source1[i]) : 0.0f;
            if (routing.mid_side) {
                const float l = (a + b) * 0.5f;
                const float r = (a - b) * 0.5f;
                a = l;
                b = r;
            }
            if (routing.host_bypass) {
                a = dry0[i];
                b = stereo ? dry1[i] : 0.0f;
            }
            o0[i] = a;
            if (stereo) o1[i] = b;
        }
    } else if (routing.host_bypass) {
        std::copy_n(dry0, n, o0);
        if (stereo) std::copy_n(dry1, n, o1);
    } else if (routing.mid_side) {
        for (std::size_t i = 0; i < n; ++i) {
            const float a = source0[i];
            const float b = stereo ? source1[i] : 0.0f;
            o0[i] = (a + b) * 0.5f;
            if (stereo) o1[i] = (a - b) * 0.5f;
        }
    } else {
        std::copy_n(source0, n, o0);
        if (stereo) std::copy_n(source1, n, o1);
    }
    peak[0] = largestSize(o0, n, peak[0]);
    if (stereo) peak[1] = largestSize(o1, n, peak[1]);
    warmupCount = std::min<std::uint64_t>(length, warmupCount + n);
}

}  // namespace veyra::kest
