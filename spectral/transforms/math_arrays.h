#pragma once

#include <cmath>
#include <complex>
#include <span>

namespace veyra::spectral::math {

// Exponentials and natural logarithms of float arrays, computed in double
// precision and rounded once to float: within float rounding of the exact
// value, like the C library's expf, logf and log1pf, but several values per
// instruction. All are real-time safe; `out` may be `x`; the spans have the
// same length.

// out[k] = exp(x[k]). Overflow gives infinity and underflow zero, as expf;
// NaN and arguments beyond +-700 take expf itself.
void exp_array(std::span<const float> x, std::span<float> out) noexcept;

// out[k] = hypot(z[k].real(), z[k].imag()), with the bits of the C library's
// hypotf: the squares are exact in double and their sum cannot overflow
// there, so the one rounding of the square root to float is the result's.
// Infinite and NaN parts follow hypot's own rules (an infinity wins).
void hypot_array(std::span<const std::complex<float>> z, std::span<float> out) noexcept;

// out[k] = hypot(z[k].real(), z[k].imag()) within two ulps instead of with
// hypotf's bits, several times faster: squares, sum and square root in
// float. A run of values in which a sum of squares falls outside
// 2^-120..2^120 (where float squares could overflow, or hide parts that
// underflowed; silence included) is done by `hypot_array` instead.
void magnitude_array(std::span<const std::complex<float>> z, std::span<float> out) noexcept;

// out[k] = log(x[k]). Zero, negative and non-finite values follow the
// library's logf.
void log_array(std::span<const float> x, std::span<float> out) noexcept;

// out[k] = log1p(x[k]), as `log1p_float`.
void log1p_array(std::span<const float> x, std::span<float> out) noexcept;

// log1p of one float, through the library's double log. For x >= 2^-29,
// 1 + x is exact in double, so the only roundings are the log's (far below
// float precision) and the final one to float. Below that, log1p(x) =
// x (1 - x/2 + ...) lies within half an ulp of x and x is the correctly
// rounded answer. Negative and NaN arguments take the library's log1p.
inline float log1p_float(float x) noexcept {
    if (x >= 0x1p-29f) {
        return static_cast<float>(std::log(1.0 + static_cast<double>(x)));
    }
    if (x >= 0.0f) {
        return x;
    }
    return std::log1p(x);
}

}  // namespace veyra::spectral::math
