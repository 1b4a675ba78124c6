#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>

namespace veyra::spectral::stream {

// What the frame callback sees; valid only for the duration of the call.
template <typename Sample>
struct SpectralFrame {
    std::uint64_t position = 0;  // samples taken in since the last reset
    std::size_t channels = 0;
    std::size_t window_length = 0;
    std::size_t fft_size = 0;
    std::size_t hop = 0;
    std::size_t bins = 0;  // fft_size/2 + 1
    // Per channel, `bins` entries; null for absent channels. The callback may
    // overwrite the main spectra (bins 0 and bins-1 must stay real); the key
    // spectra are for analysis only.
    std::array<std::complex<Sample>*, 2> main_spectrum{};
    std::array<std::complex<Sample>*, 2> key_spectrum{};
};

// Frame callback: a plain function pointer plus a context, called on the
// audio thread inside `process_planar`. Must not throw; false fails the frame.
template <typename Sample>
using FrameCallback = bool (*)(void* context, const SpectralFrame<Sample>& frame);

}  // namespace veyra::spectral::stream
