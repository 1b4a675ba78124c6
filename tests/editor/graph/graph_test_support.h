#pragma once

#include <cmath>

#include "shell/protocol/spectrum_packet.h"

namespace veyra::kest::testing {

// A display packet over the display bins at i/n of Nyquist with the same
// reduction on every bin of every channel.
inline SpectrumPacket displayPacket(std::uint64_t sequence, std::uint32_t channels = 2,
                                    double sampleRate = 48000.0, float reductionDb = 0.0f) {
    SpectrumPacket p{};
    p.flags = SpectrumPacket::kDisplayValid;
    p.binCount = static_cast<std::uint32_t>(kDisplayBins);
    p.channelCount = channels;
    p.sequence = sequence;
    p.sampleRate = sampleRate;
    for (std::size_t i = 0; i < kDisplayBins; ++i) {
        p.frequency[i] = static_cast<float>(sampleRate * 0.5 * static_cast<double>(i) / kDisplayBins);
        p.reductionDb[0][i] = reductionDb;
        p.reductionDb[1][i] = channels == 2 ? reductionDb : 0.0f;
    }
    return p;
}

}  // namespace veyra::kest::testing
