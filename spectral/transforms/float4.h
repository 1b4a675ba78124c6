#pragma once

#include <cstring>

namespace veyra::spectral::transforms::simd {

// Four floats in one register. GCC's generic vectors compile to SSE2 on the
// x86-64 baseline (and to plain scalar code elsewhere), so the transforms
// need neither intrinsics nor a build for a particular processor.
using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));

// Lane selection with constant indices (0..3 from the first argument, 4..7
// from the second): GCC spells it __builtin_shuffle, clang (the fuzz build)
// __builtin_shufflevector.
#if defined(__clang__)
#define VEYRA_FLOAT4_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define VEYRA_FLOAT4_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, Mask4{i0, i1, i2, i3})
#endif

// Unaligned: callers pass plain float arrays.
inline Float4 load(const float* p) noexcept {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Float4 v) noexcept { std::memcpy(p, &v, sizeof v); }

inline Float4 splat(float x) noexcept { return Float4{x, x, x, x}; }

// Lanes in the opposite order: pairs bin k with bin h-k four at a time.
inline Float4 reverse(Float4 v) noexcept { return VEYRA_FLOAT4_SHUFFLE(v, v, 3, 2, 1, 0); }

// (a0, b0, a1, b1) and (a2, b2, a3, b3): split real/imaginary to interleaved.
inline Float4 interleave_low(Float4 a, Float4 b) noexcept {
    return VEYRA_FLOAT4_SHUFFLE(a, b, 0, 4, 1, 5);
}
inline Float4 interleave_high(Float4 a, Float4 b) noexcept {
    return VEYRA_FLOAT4_SHUFFLE(a, b, 2, 6, 3, 7);
}

// Lanes 0 and 2 of a and b, and lanes 1 and 3: interleaved to split.
inline Float4 even_lanes(Float4 a, Float4 b) noexcept {
    return VEYRA_FLOAT4_SHUFFLE(a, b, 0, 2, 4, 6);
}
inline Float4 odd_lanes(Float4 a, Float4 b) noexcept {
    return VEYRA_FLOAT4_SHUFFLE(a, b, 1, 3, 5, 7);
}

// Rows to columns of a 4 x 4 block.
inline void transpose(Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept {
    const Float4 t0 = interleave_low(r0, r1);
    const Float4 t1 = interleave_low(r2, r3);
    const Float4 t2 = interleave_high(r0, r1);
    const Float4 t3 = interleave_high(r2, r3);
    r0 = VEYRA_FLOAT4_SHUFFLE(t0, t1, 0, 1, 4, 5);
    r1 = VEYRA_FLOAT4_SHUFFLE(t0, t1, 2, 3, 6, 7);
    r2 = VEYRA_FLOAT4_SHUFFLE(t2, t3, 0, 1, 4, 5);
    r3 = VEYRA_FLOAT4_SHUFFLE(t2, t3, 2, 3, 6, 7);
}

// All-ones lanes where v is finite: v - v is 0 there and NaN otherwise.
inline Mask4 finite_lanes(Float4 v) noexcept { return (v - v) == splat(0.0f); }

inline bool all_lanes(Mask4 m) noexcept { return (m[0] & m[1] & m[2] & m[3]) == -1; }

#undef VEYRA_FLOAT4_SHUFFLE

}  // namespace veyra::spectral::transforms::simd
