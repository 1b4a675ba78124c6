#pragma once

#include <span>

namespace veyra::spectral::math {

// exp, log, log1p, sin and cos of float arrays with the arithmetic kept in float:
// eight values per instruction where the processor has AVX2 and FMA, four
// on the x86-64 baseline. The eight-lane code fuses its multiply-adds and
// the four-lane code cannot, so the two may differ in their last bits; each
// result lies within two ulps of the exact value on either, and on one
// processor a value gives the same bits wherever it sits in its array. The
// double-lane functions of math_arrays.h keep to one ulp, at about three
// times the cost. The detector and the minimum-phase step take these: a
// gain curve off by 2e-7 moves the output by less than -130 dB.
//
// Values outside the lanes' domain follow the library's expf, logf and
// log1pf (infinities, NaN, zero and negative arguments, exp beyond about
// +-87, subnormal arguments of log). `out` may be `x`; the spans have the
// same length. Real-time safe.
void exp_array_float(std::span<const float> x, std::span<float> out) noexcept;
void log_array_float(std::span<const float> x, std::span<float> out) noexcept;
void log1p_array_float(std::span<const float> x, std::span<float> out) noexcept;

// sine[k] = sin(x[k]) and cosine[k] = cos(x[k]), within two ulps or 1e-7
// (near a zero of either); beyond +-8192 the library's sinf and cosf. The
// three spans have the same length; no output may be the input.
void sincos_array_float(std::span<const float> x, std::span<float> sine,
                        std::span<float> cosine) noexcept;

}  // namespace veyra::spectral::math
