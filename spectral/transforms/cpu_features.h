#pragma once

namespace veyra::spectral::cpu {

// The instruction sets the hot loops may use beyond the x86-64 baseline, asked
// of the running processor (libgcc fills in its model before any of our code
// runs, so each question is a load and a bit test). Building with
// VEYRA_BASELINE_SIMD_ONLY answers no to both, to measure what a host
// without them gets.
inline bool has_avx2() noexcept {
#ifdef VEYRA_BASELINE_SIMD_ONLY
    return false;
#else
    return __builtin_cpu_supports("avx2");
#endif
}

inline bool has_fma() noexcept {
#ifdef VEYRA_BASELINE_SIMD_ONLY
    return false;
#else
    return __builtin_cpu_supports("fma");
#endif
}

}  // namespace veyra::spectral::cpu

// Builds a function twice, for the baseline and for AVX2, and lets the
// loader pick the one this processor runs. For per-bin loops the compiler
// vectorises by itself: the wider lanes do the same arithmetic (no fused
// steps are enabled), so both copies give the same bits. clang, which
// builds only the fuzz targets (for AVX2 throughout), refuses the clones on
// member functions used before their definition and takes one copy.
#if defined(VEYRA_BASELINE_SIMD_ONLY) || defined(__clang__)
#define VEYRA_WITH_AVX2_CLONE
#else
#define VEYRA_WITH_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#endif
