/*
 * Transforms n real samples to the n/2+1 bins of their half spectrum and back, through an in-place
 * radix-2 complex FFT of full length n. `prepare` builds the twiddles and the bit-reversal table;
 * both directions share these and one work buffer, so a plan runs one transform at a time. Each
 * direction checks its input, fills the work buffer, calls `execute`, scans the result and only
 * then writes the caller's output, so a failure leaves that output untouched. The inverse carries
 * the whole 1/n factor, so forward then inverse returns the samples up to rounding.
 */
#include "spectral/transforms/real_fft_plan.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "spectral/transforms/fft_checks.h"

namespace veyra::spectral::transforms {
namespace {

template <typename Sample>
bool finite(const std::complex<Sample>& z) noexcept {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// Written out rather than std::complex's operator*, which may divert to a
// slow library routine to rescue infinities; a non-finite product is caught
// by the output scan anyway.
template <typename Sample>
std::complex<Sample> multiply(const std::complex<Sample>& a,
                              const std::complex<Sample>& b) noexcept {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

template <typename Sample>
Status RealFftPlan<Sample>::prepare(std::size_t n) {
    if (!fft_checks::valid_size(n, min_size, max_size)) {
        return Status::invalid_argument;
    }
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < n) {
        ++bits;
    }

    std::vector<Complex> work(n);
    std::vector<Complex> twiddles(n / 2);
    std::vector<std::size_t> bit_reverse(n);

    // Angles in double so that the float twiddles carry no accumulated error.
    for (std::size_t k = 0; k < n / 2; ++k) {
        const double theta =
            -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        // Half a turn of e^(-2 pi i k/n) is enough, since the butterflies never index past n/2 -
        // 1.
        twiddles[k] =
            Complex(static_cast<Sample>(std::cos(theta)), static_cast<Sample>(std::sin(theta)));
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t reversed = 0;
        for (std::size_t b = 0; b < bits; ++b) {
            // Bit b of i moves to bit bits-1-b: for n = 8, i = 3 (011) gives 6 (110).
            reversed |= ((i >> b) & 1u) << (bits - 1 - b);
        }
        bit_reverse[i] = reversed;
    }

    // Swapped in only after every allocation has succeeded, so an exception above leaves the old
    // plan usable.
    work_.swap(work);
    twiddles_.swap(twiddles);
    bit_reverse_.swap(bit_reverse);
    size_ = n;
    return Status::ok;
}

template <typename Sample>
void RealFftPlan<Sample>::execute(bool inverse) noexcept {
    const std::size_t n = size_;
    Complex* work = work_.data();

    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = bit_reverse_[i];
        // Reversal is its own inverse, so each pair is met twice; swapping only when i < j keeps
        // the second visit from undoing the first.
        if (i < j) {
            std::swap(work[i], work[j]);
        }
    }

    for (std::size_t len = 2; len <= n; len *= 2) {
        const std::size_t half = len / 2;
        // A stage of length len needs e^(-2 pi i k/len), which is table entry k n/len: for n = 8
        // and len = 4, entries 0 and 2, that is 1 and -i.
        const std::size_t stride = n / len;
        for (std::size_t s = 0; s < n; s += len) {
            for (std::size_t k = 0; k < half; ++k) {
                const Complex w =
                    inverse ? std::conj(twiddles_[k * stride]) : twiddles_[k * stride];
                const Complex t = multiply(w, work[s + k + half]);
                const Complex u = work[s + k];
                work[s + k] = u + t;
                work[s + k + half] = u - t;
            }
        }
    }

    if (inverse) {
        const Sample scale = Sample(1) / static_cast<Sample>(n);
        for (std::size_t i = 0; i < n; ++i) {
            work[i] = Complex(work[i].real() * scale, work[i].imag() * scale);
        }
    }
}

template <typename Sample>
Status RealFftPlan<Sample>::forward(std::span<const Sample> input,
                                    std::span<Complex> output) noexcept {
    if (const Status status = fft_checks::check_spans(size_, input, output); status != Status::ok) {
        return status;
    }
    const std::size_t n = size_;
    for (const Sample x : input) {
        if (!std::isfinite(x)) {
            return Status::non_finite_input;
        }
    }

    for (std::size_t j = 0; j < n; ++j) {
        work_[j] = Complex(input[j], Sample(0));
    }
    execute(false);

    // Real input makes the upper bins conjugates of these, so the scan stops at n/2.
    for (std::size_t k = 0; k <= n / 2; ++k) {
        if (!finite(work_[k])) {
            return Status::non_finite_output;
        }
    }
    for (std::size_t k = 0; k <= n / 2; ++k) {
        output[k] = work_[k];
    }
    // Exactly zero rather than rounding residue, so `inverse` takes the bins back.
    output[0].imag(Sample(0));
    output[n / 2].imag(Sample(0));
    return Status::ok;
}

template <typename Sample>
Status RealFftPlan<Sample>::inverse(std::span<const Complex> input,
                                    std::span<Sample> output) noexcept {
    // The real span comes first in both directions, hence output before input here.
    if (const Status status = fft_checks::check_spans(size_, output, input); status != Status::ok) {
        return status;
    }
    const std::size_t n = size_;
    for (const Complex& z : input) {
        if (!finite(z)) {
            return Status::non_finite_input;
        }
    }
    // -0.0 compares equal to zero and is accepted.
    if (input[0].imag() != Sample(0) || input[n / 2].imag() != Sample(0)) {
        return Status::not_hermitian;
    }

    work_[0] = input[0];
    work_[n / 2] = input[n / 2];
    // Bin n-j is the conjugate of bin j, as for any real signal: with n = 8, bins 1 to 3 fill 7 to
    // 5. This makes the result real up to rounding, so dropping its imaginary part below loses
    // nothing else.
    for (std::size_t j = 1; j < n / 2; ++j) {
        work_[j] = input[j];
        work_[n - j] = Complex(input[j].real(), -input[j].imag());
    }
    execute(true);

    for (std::size_t j = 0; j < n; ++j) {
        if (!finite(work_[j])) {
            return Status::non_finite_output;
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        output[j] = work_[j].real();
    }
    return Status::ok;
}

template class RealFftPlan<float>;

}  // namespace veyra::spectral::transforms
