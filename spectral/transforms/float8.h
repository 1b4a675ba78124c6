#pragma once

#include <cstring>

// Eight floats: one AVX register inside functions built with
// __attribute__((target("avx2"))), a pair of SSE registers anywhere else.
// Every helper here is always inlined, so a Float8 never crosses a call
// boundary and only ever lives in code built for AVX2; GCC's note that
// passing one without AVX follows another ABI is therefore moot, and files
// that include this header switch it off.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace veyra::spectral::transforms::simd {

using Float8 = float __attribute__((vector_size(32)));
using Mask8 = int __attribute__((vector_size(32)));

#define VEYRA_ALWAYS_INLINE8 inline __attribute__((always_inline))

// Constant lane selection from two vectors (indices 0..15).
#if defined(__clang__)
#define VEYRA_FLOAT8_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define VEYRA_FLOAT8_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, Mask8{__VA_ARGS__})
#endif

VEYRA_ALWAYS_INLINE8 Float8 load8(const float* p) noexcept {
    Float8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

VEYRA_ALWAYS_INLINE8 void store8(float* p, const Float8& v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

VEYRA_ALWAYS_INLINE8 Float8 reverse8(const Float8& v) noexcept {
    return VEYRA_FLOAT8_SHUFFLE(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}

// Sixteen interleaved values (lo then hi) to their even and odd ones.
VEYRA_ALWAYS_INLINE8 Float8 even_lanes8(const Float8& lo, const Float8& hi) noexcept {
    return VEYRA_FLOAT8_SHUFFLE(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14);
}
VEYRA_ALWAYS_INLINE8 Float8 odd_lanes8(const Float8& lo, const Float8& hi) noexcept {
    return VEYRA_FLOAT8_SHUFFLE(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
}

// (a0, b0, a1, b1, a2, b2, a3, b3) and the same for lanes 4..7.
VEYRA_ALWAYS_INLINE8 Float8 interleave_low8(const Float8& a, const Float8& b) noexcept {
    return VEYRA_FLOAT8_SHUFFLE(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
}
VEYRA_ALWAYS_INLINE8 Float8 interleave_high8(const Float8& a, const Float8& b) noexcept {
    return VEYRA_FLOAT8_SHUFFLE(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}

// A 4 x 4 transpose within each 128-bit half of four eight-lane rows, with
// no move across the halves: two blocks turned by one set of shuffles.
VEYRA_ALWAYS_INLINE8 void transpose_halves8(Float8& a, Float8& b, Float8& c, Float8& d) noexcept {
    const Float8 t0 = VEYRA_FLOAT8_SHUFFLE(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    const Float8 t1 = VEYRA_FLOAT8_SHUFFLE(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
    const Float8 t2 = VEYRA_FLOAT8_SHUFFLE(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    const Float8 t3 = VEYRA_FLOAT8_SHUFFLE(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
    a = VEYRA_FLOAT8_SHUFFLE(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
    b = VEYRA_FLOAT8_SHUFFLE(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
    c = VEYRA_FLOAT8_SHUFFLE(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    d = VEYRA_FLOAT8_SHUFFLE(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// All-ones lanes where v is finite: v - v is 0 there and NaN otherwise.
VEYRA_ALWAYS_INLINE8 Mask8 finite_lanes8(const Float8& v) noexcept {
    return (v - v) == (Float8{} + 0.0f);
}

VEYRA_ALWAYS_INLINE8 bool all_lanes8(const Mask8& m) noexcept {
    return (m[0] & m[1] & m[2] & m[3] & m[4] & m[5] & m[6] & m[7]) == -1;
}

#undef VEYRA_ALWAYS_INLINE8

}  // namespace veyra::spectral::transforms::simd

#pragma GCC diagnostic pop
