#pragma once

#include <cstddef>
#include <vector>

namespace veyra::spectral::transforms {

// Unscaled complex DFT of a power-of-two length h on split real and imaginary
// arrays,
//
//   Z[k] = sum_j z[j] e^(-2 pi i jk/h),
//
// by Stockham's autosort algorithm: radix-4 decimation-in-frequency stages
// that ping-pong between two buffer pairs and leave the result in natural
// order, so no bit-reversal pass is needed; an odd power of two ends with one
// twiddle-free radix-2 stage. The first stage runs four butterflies side by
// side and transposes its outputs; every later stage has a stride of at least
// four, so its inner loop runs straight along the arrays.
//
// Swapping the real and imaginary arrays on the way in and out turns this into
// the unscaled inverse transform (swap(z) = i conj(z)).
//
// Stages with a stride of eight or more run eight lanes at once on processors
// with AVX2 (chosen at run time; the shipped build stays x86-64 baseline).
// Those stages do exactly the arithmetic of the four-lane ones, so results
// do not depend on the processor.
//
// `prepare` is the only call that allocates; `forward` is real-time safe and
// keeps no state of its own, so one instance serves any number of buffers.
class StockhamFft {
public:
    // h: a power of two, at least 1.
    void prepare(std::size_t h);

    std::size_t size() const noexcept { return size_; }

    // Transforms the h values in (re, im), using (scratch_re, scratch_im) as
    // the second buffer pair. Returns true when the result ended in the
    // scratch pair (an odd number of stages), false when it is in (re, im).
    bool forward(float* re, float* im, float* scratch_re, float* scratch_im) const noexcept;

    // Whether this processor can run the eight-lane stages; `prepare` turns
    // them on when it can. Switching them off is for tests that compare the
    // two paths.
    static bool wide_vectors_available() noexcept;
    void use_wide_vectors(bool wide) noexcept;

private:
    std::size_t size_ = 0;
    bool wide_ = false;
    // For each radix-4 stage of length L = h, h/4, ... with m = L/4: six rows
    // of m floats, cos and sin of -2 pi r p / L for r = 1, 2, 3 and p < m.
    std::vector<float> twiddles_;
    // The rows of the second stage (stride 4) with every value repeated four
    // times, so that its vector loads need no broadcasts.
    std::vector<float> second_twiddles_;
};

}  // namespace veyra::spectral::transforms
