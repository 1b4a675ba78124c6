#pragma once

#include <cstddef>

namespace veyra::spectral::math {

// The two ways float_lane_math.h computes a run of values, open here so
// that tests can hold each to the accuracy bound on any processor. Every
// value of x must lie in the function's lane domain (see
// float_lane_math.cpp); a last few values are padded to a full vector, so
// within one way a value gets the same bits wherever it sits in its array.

// Four lanes, the x86-64 baseline; multiply-adds round twice.
bool in_domain_four(const float* x, std::size_t count, float low, float high) noexcept;
void exp_four(const float* x, float* out, std::size_t count) noexcept;
void log_four(const float* x, float* out, std::size_t count) noexcept;
void log1p_four(const float* x, float* out, std::size_t count) noexcept;
void sincos_four(const float* x, float* sine, float* cosine, std::size_t count) noexcept;

// Eight lanes, built for AVX2 with FMA (multiply-adds round once): call
// these only where the processor has both.
bool in_domain_eight(const float* x, std::size_t count, float low, float high) noexcept;
void exp_eight(const float* x, float* out, std::size_t count) noexcept;
void log_eight(const float* x, float* out, std::size_t count) noexcept;
void log1p_eight(const float* x, float* out, std::size_t count) noexcept;
void sincos_eight(const float* x, float* sine, float* cosine, std::size_t count) noexcept;

}  // namespace veyra::spectral::math
