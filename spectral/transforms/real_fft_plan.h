#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "spectral/transforms/status.h"

namespace veyra::spectral::transforms {

// Real-input DFT of a power-of-two length n (2 .. 2^20), computed as a
// full-length complex radix-2 decimation-in-time FFT with the real samples in
// the real parts. This is the reference transform: plain and exact in its
// steps, so faster variants can be checked against it.
//
//   forward: X[k] = sum_j x[j] e^(-2 pi i jk/n), k = 0..n/2, unscaled
//   inverse: x[j] = (1/n) sum_k X[k] e^(+2 pi i jk/n) over the Hermitian extension
//
// `prepare` is the only call that allocates; `forward` and `inverse` are
// real-time safe. Not re-entrant: every call uses the same work buffer.
// Only the float instantiation is provided.
template <typename Sample>
class RealFftPlan {
public:
    using Complex = std::complex<Sample>;

    static constexpr std::size_t min_size = 2;
    static constexpr std::size_t max_size = std::size_t{1} << 20;

    // Any size other than a power of two in [min_size, max_size] returns
    // invalid_argument and keeps the plan as it was.
    Status prepare(std::size_t n);

    // input: n samples; output: n/2+1 bins. The imaginary parts of bin 0 and
    // bin n/2 are written as exactly zero, so `inverse` accepts the result.
    Status forward(std::span<const Sample> input, std::span<Complex> output) noexcept;

    // input: n/2+1 bins whose bin 0 and bin n/2 are real; output: n samples.
    Status inverse(std::span<const Complex> input, std::span<Sample> output) noexcept;

    // n, or 0 while unprepared.
    std::size_t size() const noexcept { return size_; }

private:
    // In place on work_: bit-reversal permutation and butterflies; the
    // inverse uses conjugate twiddles and scales by 1/n.
    void execute(bool inverse) noexcept;

    std::size_t size_ = 0;
    std::vector<Complex> work_;
    std::vector<Complex> twiddles_;         // n/2 entries, e^(-2 pi i k/n)
    std::vector<std::size_t> bit_reverse_;  // n entries
};

extern template class RealFftPlan<float>;

}  // namespace veyra::spectral::transforms
