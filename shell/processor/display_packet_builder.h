#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "params/raw_state.h"
#include "shell/protocol/spectrum_packet.h"

namespace veyra::kest {

// What the processor shows the editor: between packets it keeps the
// output's peaks and a minimum hold of the detector's gains per bin, and it
// writes them into a SpectrumPacket about 60 times per second of audio,
// resampled onto 768 log-spaced display bins from 50 Hz to 20 kHz.
//
// Threads: prepare allocates (host thread, or the audio thread when a
// preparation falls back there); clearHeld and restartCadence also run
// where the processor resets (never during process); the rest runs on the
// audio thread and allocates nothing.
class DisplayPacketBuilder {
public:
    // What the packet is built from, besides what the builder accumulated.
    struct Source {
        RawState raw{};
        double sampleRate = 0.0;
        std::size_t channels = 0;
        // The engine has rendered a full frame length since its last reset
        // and has a gain curve to show.
        bool displayReady = false;
        std::size_t fftSize = 0;
        // The engine's newest gain curve per channel (fftSize / 2 + 1
        // values), shown when no frame was held since the last packet.
        std::array<std::span<const float>, 2> currentGain;
    };

    // Hold curves of `bins` values at 1, peaks and frame count cleared.
    // May throw std::bad_alloc.
    void prepare(std::size_t bins);
    // Peaks, hold curves and frame count cleared: after a reset and after a
    // packet went out.
    void clearHeld() noexcept;

    // Folds one frame's gains of a channel (0 or 1) into its hold curve; a
    // curve of another length than the prepared one is ignored.
    void holdGains(unsigned channel, const float* gains, std::size_t count) noexcept;
    // The output's absolute peaks per channel since the last packet; the
    // renderer folds its output into them.
    std::array<float, 2>& peaks() noexcept { return peak; }

    // Counts samples towards the next packet; restartCadence starts over.
    void countRendered(std::uint64_t samples) noexcept { samplesSinceSpectrum += samples; }
    void restartCadence() noexcept { samplesSinceSpectrum = 0; }
    // True, once per interval of sampleRate / 60 samples, when a packet is
    // due; keeps the remainder towards the next one.
    bool packetDue(double sampleRate) noexcept;

    // Writes the whole packet: header, raw values, peaks and, when the
    // source is ready, the display arrays. False when the display arrays
    // cannot be built for this sample rate or FFT size: the packet is not to
    // be sent. Each call takes the next packet sequence number.
    bool build(SpectrumPacket& packet, const Source& source) noexcept;

private:
    std::array<std::vector<float>, 2> displayGain;
    std::array<float, 2> peak{};
    std::uint64_t capturedFrames = 0;
    std::uint64_t samplesSinceSpectrum = 0;
    std::uint64_t packetSequence = 0;
};

}  // namespace veyra::kest
