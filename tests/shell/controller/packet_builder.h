#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "params/parameter_catalogue.h"
#include "shell/protocol/spectrum_packet.h"

namespace veyra::kest::testing {

// A packet as the processor sends it once a full frame has run (raw state,
// display arrays and peaks), stereo at 48 kHz, carrying the factory state
// with `depth` at index 4.
inline SpectrumPacket validPacket(std::uint64_t sequence, float depth) {
    SpectrumPacket p{};
    p.version = 1;
    p.flags = SpectrumPacket::kRawValid | SpectrumPacket::kDisplayValid | SpectrumPacket::kPeakValid;
    p.binCount = kDisplayBins;
    p.channelCount = 2;
    p.sequence = sequence;
    p.sampleRate = 48000.0;
    std::memcpy(p.raw, factory_raw_state(), sizeof(p.raw));
    p.raw[param::kDepth] = depth;
    p.peak[0] = 0.5f;
    p.peak[1] = 0.25f;
    p.capturedFrames = 3;
    for (std::size_t i = 0; i < kDisplayBins; ++i) {
        p.frequency[i] = 50.0f + 26.0f * static_cast<float>(i);
        for (std::size_t c = 0; c < 2; ++c) {
            p.reductionDb[c][i] = 1.5f;
            p.gain[c][i] = 0.84f;
        }
    }
    return p;
}

inline std::vector<std::uint8_t> bytesOf(const SpectrumPacket& packet) {
    std::vector<std::uint8_t> bytes(sizeof(SpectrumPacket));
    std::memcpy(bytes.data(), &packet, sizeof(SpectrumPacket));
    return bytes;
}

inline SpectrumPacket packetOf(const std::vector<std::uint8_t>& bytes) {
    SpectrumPacket packet{};
    std::memcpy(&packet, bytes.data(), std::min(bytes.size(), sizeof(SpectrumPacket)));
    return packet;
}

}  // namespace veyra::kest::testing
