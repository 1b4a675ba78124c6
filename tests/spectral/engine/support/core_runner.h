/*
 * Makes repeatable noise and streams signals through a PreparedAudioCore block by block. Output
 * lands at the same sample index as the input of its call, and the run ends at the first status
 * that is not ok.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <span>
#include <vector>

#include "spectral/engine/prepared_audio_core.h"

namespace veyra::kest::testing {

using Channels = std::vector<std::vector<float>>;

inline Channels white_noise(std::size_t channels, std::size_t samples, float amplitude,
                            unsigned seed) {
    // One generator runs on from channel to channel, so the channels differ while the same seed
    // repeats the whole set.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    Channels out(channels, std::vector<float>(samples));
    for (auto& channel : out) {
        for (float& s : channel) {
            s = u(rng);
        }
    }
    return out;
}

// Feeds whole signals through the core in blocks of `block` samples and
// returns the first status that is not ok (output up to there is kept).
inline composite::Status run_core(composite::PreparedAudioCore& core, const Channels& main,
                                  const Channels& key, Channels& out, std::size_t block,
                                  std::size_t begin = 0, std::size_t end = ~std::size_t{0}) {
    const std::size_t channels = main.size();
    end = std::min(end, main[0].size());
    // Output is allocated only when the channel count differs, so successive calls with adjoining
    // begin and end ranges can fill one buffer.
    if (out.size() != channels) {
        out.assign(channels, std::vector<float>(main[0].size(), 0.0f));
    }
    // Two slots limit the signals to two channels, and key needs as many as main.
    std::array<std::span<const float>, 2> m{};
    std::array<std::span<const float>, 2> k{};
    std::array<std::span<float>, 2> o{};
    // With 1000 samples and block 300 the calls take 300, 300, 300 and 100; block must be at least
    // 1 for `at` to advance.
    for (std::size_t at = begin; at < end; at += block) {
        const std::size_t n = std::min(block, end - at);
        for (std::size_t c = 0; c < channels; ++c) {
            m[c] = std::span<const float>(main[c]).subspan(at, n);
            k[c] = std::span<const float>(key[c]).subspan(at, n);
            o[c] = std::span<float>(out[c]).subspan(at, n);
        }
        const composite::Status s =
            core.process_planar({m.data(), channels}, {k.data(), channels}, {o.data(), channels}, n);
        if (s != composite::Status::ok) {
            return s;
        }
    }
    return composite::Status::ok;
}

}  // namespace veyra::kest::testing
