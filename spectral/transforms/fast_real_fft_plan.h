#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "spectral/transforms/status.h"
#include "spectral/transforms/stockham_fft.h"

namespace veyra::spectral::transforms {

namespace v2 {
template <typename Sample, typename Fft>
class MinimumPhasePlan;
}  // namespace v2

// The real-input DFT of `RealFftPlan` (same sizes, statuses, order of checks,
// scaling and edge handling), computed several times faster: the n real
// samples are packed into n/2 complex values z[j] = x[2j] + i x[2j+1], those
// are transformed by a half-length Stockham FFT on split real/imaginary
// arrays, and the spectrum is untangled from the packed one by
//
//   X[k] = E[k] + e^(-2 pi i k/n) O[k],  E = (Z[k] + conj Z[h-k]) / 2,
//                                        O = (Z[k] - conj Z[h-k]) / 2i,
//
// with h = n/2; the inverse runs the same steps backwards. Results agree with
// the reference within float rounding, not bit for bit.
//
// `prepare` is the only call that allocates; `forward` and `inverse` are
// real-time safe. Not re-entrant: every call uses the same work buffers.
// Only the float instantiation is provided.
template <typename Sample>
class FastRealFftPlan {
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

    // `forward` and `inverse` with the same checks and statuses, but the
    // result is built straight in `output` instead of being copied there, for
    // callers whose output is their own scratch: a non_finite_output failure
    // leaves the output holding the unfinished result (any other failure
    // leaves it untouched).
    Status forward_direct(std::span<const Sample> input, std::span<Complex> output) noexcept;
    Status inverse_direct(std::span<const Complex> input, std::span<Sample> output) noexcept;

    // `forward_direct` of the n samples formed by `older` followed by `newer`,
    // each times its value of `window`, then zeros: a frame cut from a ring
    // buffer, windowed and zero-padded without first being gathered into a
    // buffer of its own. Either part may be empty; together they hold at most
    // n samples and `window` one value for each (else invalid_argument). A
    // NaN or infinite windowed sample gives non_finite_input.
    Status forward_windowed(std::span<const Sample> older, std::span<const Sample> newer,
                            std::span<const Sample> window, std::span<Complex> output) noexcept;

    // n, or 0 while unprepared.
    std::size_t size() const noexcept { return size_; }

    // Whether the eight-lane (AVX2) passes run; `prepare` turns them on where
    // the processor has them. Both paths give the same bits; switching is for
    // tests that compare them.
    void use_wide_vectors(bool wide) noexcept;

private:
    // The minimum-phase design runs its four transforms through these, which
    // fold its own per-bin and per-sample steps into the transforms' passes
    // and keep its signals in the work rows between them.
    template <typename, typename>
    friend class v2::MinimumPhasePlan;

    // From the log magnitude (n/2+1 reals) to the phases of the minimum-phase
    // filter (n/2+1 floats; may be `logs` itself): the real cepstrum, its
    // causal fold and the imaginary part of the fold's spectrum. Statuses as
    // the separate inverse and forward transforms give them, in their order.
    // n >= 4.
    Status cepstrum_phases(const float* logs, float* phases) noexcept;
    // From the filter's bins m (cos, sin) (n/2+1 each) to the spectrum of its
    // impulse response times `taper` (n/2 values) and cut to n/2 taps, written
    // to `output` (n/2+1 bins) only on success. Statuses as the separate
    // inverse and forward transforms give them, in their order. n >= 4.
    Status tapered_response(const float* magnitude, const float* cosine, const float* sine,
                            const float* taper, Complex* output) noexcept;
    // Transforms the packed sequence in (re, im) and swaps the pointers so
    // that (re, im) name the result and (free_re, free_im) the other pair.
    void transform(float*& re, float*& im, float*& free_re, float*& free_im) const noexcept;

    // The transform and unpacking of the samples split into re(0) and im(0).
    Status finish_forward(std::span<Complex> output, bool direct) noexcept;
    // With `direct`, the result is built in `output` itself.
    Status run_forward(std::span<const Sample> input, std::span<Complex> output,
                       bool direct) noexcept;
    Status run_inverse(std::span<const Complex> input, std::span<Sample> output,
                       bool direct) noexcept;

    // The four split arrays of h+4 floats each: the packed sequence, the
    // FFT's second buffer pair, and the unpacked spectrum in whichever pair
    // the FFT did not end in.
    float* re(std::size_t pair) noexcept { return work_.data() + (2 * pair) * stride_; }
    float* im(std::size_t pair) noexcept { return work_.data() + (2 * pair + 1) * stride_; }

    std::size_t size_ = 0;
    std::size_t stride_ = 0;
    bool wide_ = false;
    StockhamFft fft_;            // length n/2
    std::vector<float> work_;    // 4 rows of stride_ floats
    std::vector<float> unpack_;  // cos and sin of -2 pi k/n, k < n/2: two rows of n/2
};

extern template class FastRealFftPlan<float>;

}  // namespace veyra::spectral::transforms
