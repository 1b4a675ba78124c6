#pragma once

#include <cstddef>
#include <cstdint>

#include "params/raw_state.h"

namespace veyra::kest {

inline constexpr std::size_t kDisplayBins = 768;

// The display record sent from the processor to the controller about 60
// times per second of audio. Little-endian, fixed layout, no padding: the
// struct is the wire format on this platform.
struct SpectrumPacket {
    enum Flags : std::uint32_t { kRawValid = 1, kDisplayValid = 2, kPeakValid = 4 };

    std::uint32_t version = 1;
    std::uint32_t flags = 0;
    std::uint32_t binCount = 0;
    std::uint32_t channelCount = 0;
    std::uint64_t sequence = 0;
    double sampleRate = 0.0;
    float raw[kParameterCount] = {};
    float peak[2] = {};
    std::uint32_t reserved0 = 0;
    std::uint64_t capturedFrames = 0;
    float frequency[kDisplayBins] = {};
    float reservedA[2][kDisplayBins] = {};
    float reservedB[2][kDisplayBins] = {};
    float reductionDb[2][kDisplayBins] = {};
    float gain[2][kDisplayBins] = {};
};

static_assert(sizeof(SpectrumPacket) == 27928);
static_assert(offsetof(SpectrumPacket, sequence) == 16);
static_assert(offsetof(SpectrumPacket, raw) == 32);
static_assert(offsetof(SpectrumPacket, peak) == 260);
static_assert(offsetof(SpectrumPacket, capturedFrames) == 272);
static_assert(offsetof(SpectrumPacket, frequency) == 280);
static_assert(offsetof(SpectrumPacket, reservedA) == 3352);
static_assert(offsetof(SpectrumPacket, reservedB) == 9496);
static_assert(offsetof(SpectrumPacket, reductionDb) == 15640);
static_assert(offsetof(SpectrumPacket, gain) == 21784);

inline constexpr std::size_t kSpectrumPacketSize = sizeof(SpectrumPacket);

}  // namespace veyra::kest
