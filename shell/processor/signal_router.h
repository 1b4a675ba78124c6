#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shell/processor/engine_setup.h"
#include "spectral/engine/audition_post_filter.h"

namespace veyra::kest {

// One input channel as the processor reads it: silence where the host gives
// nothing or hands over a sample that is not finite.
struct InputChannel {
    const float* samples = nullptr;

    float at(std::size_t i) const noexcept {
        if (!samples) return 0.0f;
        const float v = samples[i];
        return std::isfinite(v) ? v : 0.0f;
    }
};

struct SegmentInputs {
    InputChannel main0, main1;  // main bus
    InputChannel side0, side1;  // sidechain bus
};

// The signal paths around the engine for one segment. In front of it: the
// engine's input and the detector key (input or sidechain), both mid/side
// coded when asked, and a dry copy of the input. Behind it: the key and dry
// signals delayed by one frame length to line up with the engine's output,
// then sidechain listen, the band audition filter, mid/side decoding and
// host bypass.
//
// Threads: prepare allocates (host thread, or the audio thread when a
// preparation falls back there); reset runs wherever the processor resets
// (never during process); the rest runs on the audio thread and allocates
// nothing.
class SignalRouter {
public:
    // Block buffers of `maxBlock` samples and delay lines of `delayLength`,
    // all silent. May throw std::bad_alloc.
    void prepare(std::size_t maxBlock, std::size_t delayLength);
    // Silent delay lines, warm-up restarted.
    void reset() noexcept;

    // Input capture for samples offset..offset+n of the host buffers into
    // the first n samples of the engine's main and key buffers and the dry
    // buffer; n at most the prepared block size.
    void capture(const SegmentInputs& in, std::size_t offset, std::size_t n,
                 const engine_setup::SegmentRouting& routing) noexcept;

    // The engine's input, key and output for the captured segment: one span
    // of n samples per used channel.
    std::span<const std::span<const float>> engineMain() const noexcept { return {mainSpans.data(), used}; }
    std::span<const std::span<const float>> engineKey() const noexcept { return {keySpans.data(), used}; }
    std::span<const std::span<float>> engineWet() const noexcept { return {wetSpans.data(), used}; }

    // Output for samples offset..offset+n of `outputs` (one pointer per used
    // channel) from the engine's wet buffer; `audition` (null while no node
    // is soloed) filters the output. Folds the output's absolute peaks into
    // `peak`.
    void render(float* const* outputs, std::size_t offset, std::size_t n, const engine_setup::SegmentRouting& routing,
                audition_math::ExplicitBiquad* audition, std::array<float, 2>& peak) noexcept;

    // Samples rendered since the last reset, up to the delay length: when it
    // reaches it, the delay lines hold no silence from before.
    std::uint64_t warmup() const noexcept { return warmupCount; }

private:
    std::array<std::vector<float>, 2> mainBuffer, keyBuffer, wetBuffer, dryBuffer;
    std::array<std::vector<float>, 2> keyDelay, dryDelay;
    std::size_t delayPosition = 0;
    std::uint64_t warmupCount = 0;
    std::size_t used = 0;
    std::array<std::span<const float>, 2> mainSpans, keySpans;
    bool keyIsMain = false;  // the key spans are the main ones (no sidechain)
    std::array<std::span<float>, 2> wetSpans;
};

}  // namespace veyra::kest
