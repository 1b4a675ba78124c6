/*
 * Holds audio in memory as one sample vector per channel, together with its sample rate.
 */
#pragma once

#include <cstddef>
#include <vector>

namespace veyra::render {

// Planar float audio: channels[c][frame].
struct AudioData {
    int sampleRate = 0;
    std::vector<std::vector<float>> channels;

    // Reads the first channel's length alone, so the channels must be equally long.
    std::size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
    int channelCount() const { return static_cast<int>(channels.size()); }
};

}  // namespace veyra::render
