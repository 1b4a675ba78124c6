#include "spectral/transforms/fast_real_fft_plan.h"

#include <cmath>
#include <numbers>
#include <type_traits>

#include "spectral/numeric/numeric_checks.h"
#include "spectral/transforms/fft_checks.h"
#include "spectral/transforms/float4.h"

namespace veyra::spectral::transforms {
namespace {

using simd::Float4;
using simd::Mask4;

constexpr Mask4 all_set{-1, -1, -1, -1};

// Splits n/2 interleaved pairs (x[2j], x[2j+1]) into two arrays; false when
// any value is NaN or infinite (all pairs are split regardless).
bool deinterleave(const float* x, std::size_t pairs, float* even, float* odd) noexcept {
    Mask4 finite = all_set;
    std::size_t j = 0;
    for (; j + 4 <= pairs; j += 4) {
        const Float4 lo = simd::load(x + 2 * j);
        const Float4 hi = simd::load(x + 2 * j + 4);
        finite &= simd::finite_lanes(lo) & simd::finite_lanes(hi);
        simd::store(even + j, simd::even_lanes(lo, hi));
        simd::store(odd + j, simd::odd_lanes(lo, hi));
    }
    bool ok = simd::all_lanes(finite);
    for (; j < pairs; ++j) {
        even[j] = x[2 * j];
        odd[j] = x[2 * j + 1];
        ok = ok && std::isfinite(even[j]) && std::isfinite(odd[j]);
    }
    return ok;
}

// The inverse of `deinterleave`, each value times `scale`.
void interleave(const float* even, const float* odd, std::size_t pairs, float scale,
                float* x) noexcept {
    const Float4 s = simd::splat(scale);
    std::size_t j = 0;
    for (; j + 4 <= pairs; j += 4) {
        const Float4 a = simd::load(even + j) * s;
        const Float4 b = simd::load(odd + j) * s;
        simd::store(x + 2 * j, simd::interleave_low(a, b));
        simd::store(x + 2 * j + 4, simd::interleave_high(a, b));
    }
    for (; j < pairs; ++j) {
        x[2 * j] = even[j] * scale;
        x[2 * j + 1] = odd[j] * scale;
    }
}

// Forward untangling of bin k from the packed spectrum, with a = Z[k],
// b = Z[h-k] and w = e^(-2 pi i k/n):
//   E = (a + conj b)/2 = ((ar + br)/2, (ai - bi)/2)
//   O = (a - conj b)/2i = ((ai + bi)/2, (br - ar)/2)
//   X[k] = E + w O
template <typename T>
void unpack_bin(T ar, T ai, T br, T bi, T wr, T wi, T& xr, T& xi) noexcept {
    const T er = ar + br;
    const T ei = ai - bi;
    const T orr = ai + bi;
    const T oi = br - ar;
    const T half = T{} + 0.5f;
    xr = half * (er + (wr * orr - wi * oi));
    xi = half * (ei + (wr * oi + wi * orr));
}

// Inverse packing of bin k, with a = X[k], c = X[h-k], w = e^(-2 pi i k/n):
// twice the packed spectrum Z[k] = E + i O, where E = (a + conj c)/2 and
// O = conj(w) (a - conj c)/2:
//   2Z = (Er - wr Di + wi Dr, Ei + wr Dr + wi Di),
//   E' = a + conj c = (ar + cr, ai - ci), D = a - conj c = (ar - cr, ai + ci).
template <typename T>
void pack_bin(T ar, T ai, T cr, T ci, T wr, T wi, T& zr, T& zi) noexcept {
    const T er = ar + cr;
    const T ei = ai - ci;
    const T dr = ar - cr;
    const T di = ai + ci;
    zr = er - (wr * di - wi * dr);
    zi = ei + (wr * dr + wi * di);
}

}  // namespace

template <typename Sample>
Status FastRealFftPlan<Sample>::prepare(std::size_t n) {
    static_assert(std::is_same_v<Sample, float>, "only float is provided");
    if (!fft_checks::valid_size(n, min_size, max_size)) {
        return Status::invalid_argument;
    }
    const std::size_t h = n / 2;
    StockhamFft fft;
    fft.prepare(h);
    // Four spare floats per row hold bin n/2 of the unpacked spectrum.
    const std::size_t stride = h + 4;
    std::vector<float> work(4 * stride, 0.0f);
    std::vector<float> unpack(2 * h);
    for (std::size_t k = 0; k < h; ++k) {
        const double theta =
            -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        unpack[k] = static_cast<float>(std::cos(theta));
        unpack[h + k] = static_cast<float>(std::sin(theta));
    }

    fft_ = std::move(fft);
    work_.swap(work);
    unpack_.swap(unpack);
    stride_ = stride;
    size_ = n;
    return Status::ok;
}

template <typename Sample>
Status FastRealFftPlan<Sample>::forward(std::span<const Sample> input,
                                        std::span<Complex> output) noexcept {
    if (const Status status = fft_checks::check_spans(size_, input, output); status != Status::ok) {
        return status;
    }
    const std::size_t n = size_;
    const std::size_t h = n / 2;
    if (!deinterleave(input.data(), h, re(0), im(0))) {
        return Status::non_finite_input;
    }

    const std::size_t packed = fft_.forward(re(0), im(0), re(1), im(1)) ? 1 : 0;
    const float* zr = re(packed);
    const float* zi = im(packed);
    float* xr = re(1 - packed);
    float* xi = im(1 - packed);
    const float* wr = unpack_.data();
    const float* wi = wr + h;

    // Bins 0 and n/2 are exactly real, so `inverse` takes them back.
    xr[0] = zr[0] + zi[0];
    xi[0] = 0.0f;
    xr[h] = zr[0] - zi[0];
    xi[h] = 0.0f;
    std::size_t k = 1;
    for (; k + 4 <= h; k += 4) {
        Float4 outr;
        Float4 outi;
        unpack_bin(simd::load(zr + k), simd::load(zi + k),
                   simd::reverse(simd::load(zr + h - k - 3)),
                   simd::reverse(simd::load(zi + h - k - 3)), simd::load(wr + k),
                   simd::load(wi + k), outr, outi);
        simd::store(xr + k, outr);
        simd::store(xi + k, outi);
    }
    for (; k < h; ++k) {
        unpack_bin(zr[k], zi[k], zr[h - k], zi[h - k], wr[k], wi[k], xr[k], xi[k]);
    }

    if (!numeric::all_finite({xr, h + 1}) || !numeric::all_finite({xi, h + 1})) {
        return Status::non_finite_output;
    }
    interleave(xr, xi, h + 1, 1.0f, reinterpret_cast<float*>(output.data()));
    return Status::ok;
}

template <typename Sample>
Status FastRealFftPlan<Sample>::inverse(std::span<const Complex> input,
                                        std::span<Sample> output) noexcept {
    if (const Status status = fft_checks::check_spans(size_, output, input); status != Status::ok) {
        return status;
    }
    const std::size_t n = size_;
    const std::size_t h = n / 2;
    float* xr = re(1);
    float* xi = im(1);
    if (!deinterleave(reinterpret_cast<const float*>(input.data()), h + 1, xr, xi)) {
        return Status::non_finite_input;
    }
    // -0.0 compares equal to zero and is accepted.
    if (xi[0] != 0.0f || xi[h] != 0.0f) {
        return Status::not_hermitian;
    }

    // The packed spectrum goes in with its real and imaginary parts swapped,
    // which makes the forward FFT an unscaled inverse one (and swaps its
    // result back the same way).
    float* zr = im(0);
    float* zi = re(0);
    const float* wr = unpack_.data();
    const float* wi = wr + h;
    pack_bin(xr[0], xi[0], xr[h], xi[h], 1.0f, 0.0f, zr[0], zi[0]);
    std::size_t k = 1;
    for (; k + 4 <= h; k += 4) {
        Float4 outr;
        Float4 outi;
        pack_bin(simd::load(xr + k), simd::load(xi + k), simd::reverse(simd::load(xr + h - k - 3)),
                 simd::reverse(simd::load(xi + h - k - 3)), simd::load(wr + k), simd::load(wi + k),
                 outr, outi);
        simd::store(zr + k, outr);
        simd::store(zi + k, outi);
    }
    for (; k < h; ++k) {
        pack_bin(xr[k], xi[k], xr[h - k], xi[h - k], wr[k], wi[k], zr[k], zi[k]);
    }

    const std::size_t result = fft_.forward(re(0), im(0), re(1), im(1)) ? 1 : 0;
    // Swapped: the real part (even samples) is in the imaginary row.
    const float* even = im(result);
    const float* odd = re(result);
    // Scaling by a power of two cannot make a finite value non-finite or
    // the reverse, so the scan may look at the unscaled values.
    if (!numeric::all_finite({even, h}) || !numeric::all_finite({odd, h})) {
        return Status::non_finite_output;
    }
    interleave(even, odd, h, 1.0f / static_cast<float>(n), output.data());
    return Status::ok;
}

template class FastRealFftPlan<float>;

}  // namespace veyra::spectral::transforms
