#pragma once

#include <cstddef>
#include <cstdint>

namespace veyra::spectral::stream {

// How resynthesised frames are overlap-added; the numbers are stored in
// configurations and part of the interface.
enum class WindowMode : std::uint32_t {
    // Analysis window only: all M resynthesised samples are overlap-added.
    analysis = 1,
    // Analysis and synthesis windows: the first N resynthesised samples,
    // times the synthesis window, are overlap-added.
    analysis_synthesis = 2,
};

constexpr bool valid_window_mode(WindowMode mode) noexcept {
    return mode == WindowMode::analysis || mode == WindowMode::analysis_synthesis;
}

// Geometry of a windowed FFT stream, passed by value to `prepare`.
template <typename Sample>
struct Config {
    std::size_t channels = 1;       // 1 or 2
    std::size_t window_length = 0;  // N: 1 <= N <= fft_size/2, a multiple of hop
    std::size_t fft_size = 0;       // M: a power of two, 2 .. 2^20
    std::size_t hop = 0;            // 1 <= hop <= N
    std::size_t max_block = 0;      // most samples per process call, 1 .. 2^20
    Sample synthesis_gain = 1;      // finite; scales every resynthesised sample
    WindowMode window_mode = WindowMode::analysis;
    std::size_t frame_offset = 0;  // <= hop: position of the first frame after a reset
};

}  // namespace veyra::spectral::stream
