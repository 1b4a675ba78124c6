#include "spectral/transforms/fast_real_fft_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <utility>

#include "spectral/transforms/fft_checks.h"
#include "spectral/transforms/float4.h"
#include "spectral/transforms/float8.h"

// Eight-lane vectors only live in always-inlined helpers called from
// functions built for AVX2 (see float8.h); the setting stays on to the end of
// the file, where the templates are instantiated.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace veyra::spectral::transforms {
namespace {

using simd::Float4;
using simd::Float8;

#define VEYRA_ALWAYS_INLINE inline __attribute__((always_inline))

// The vector operations the passes below need, for four lanes (SSE2, the
// baseline) and eight (AVX2, used only inside functions built for it). Both
// do the same arithmetic on every element, and the scalar tails do it too,
// so a result does not depend on which path or lane computed it.
template <typename T>
struct Lanes;

template <>
struct Lanes<Float4> {
    static constexpr std::size_t count = 4;
    using Mask = simd::Mask4;
    static constexpr Mask all_set{-1, -1, -1, -1};
    static VEYRA_ALWAYS_INLINE Float4 load(const float* p) noexcept { return simd::load(p); }
    static VEYRA_ALWAYS_INLINE void store(float* p, const Float4& v) noexcept { simd::store(p, v); }
    static VEYRA_ALWAYS_INLINE Float4 reverse(const Float4& v) noexcept { return simd::reverse(v); }
    static VEYRA_ALWAYS_INLINE Float4 even(const Float4& lo, const Float4& hi) noexcept {
        return simd::even_lanes(lo, hi);
    }
    static VEYRA_ALWAYS_INLINE Float4 odd(const Float4& lo, const Float4& hi) noexcept {
        return simd::odd_lanes(lo, hi);
    }
    static VEYRA_ALWAYS_INLINE Float4 low(const Float4& a, const Float4& b) noexcept {
        return simd::interleave_low(a, b);
    }
    static VEYRA_ALWAYS_INLINE Float4 high(const Float4& a, const Float4& b) noexcept {
        return simd::interleave_high(a, b);
    }
    static VEYRA_ALWAYS_INLINE Mask finite(const Float4& v) noexcept {
        return simd::finite_lanes(v);
    }
    static VEYRA_ALWAYS_INLINE bool all(const Mask& m) noexcept { return simd::all_lanes(m); }
};

template <>
struct Lanes<Float8> {
    static constexpr std::size_t count = 8;
    using Mask = simd::Mask8;
    static constexpr Mask all_set{-1, -1, -1, -1, -1, -1, -1, -1};
    static VEYRA_ALWAYS_INLINE Float8 load(const float* p) noexcept { return simd::load8(p); }
    static VEYRA_ALWAYS_INLINE void store(float* p, const Float8& v) noexcept { simd::store8(p, v); }
    static VEYRA_ALWAYS_INLINE Float8 reverse(const Float8& v) noexcept { return simd::reverse8(v); }
    static VEYRA_ALWAYS_INLINE Float8 even(const Float8& lo, const Float8& hi) noexcept {
        return simd::even_lanes8(lo, hi);
    }
    static VEYRA_ALWAYS_INLINE Float8 odd(const Float8& lo, const Float8& hi) noexcept {
        return simd::odd_lanes8(lo, hi);
    }
    static VEYRA_ALWAYS_INLINE Float8 low(const Float8& a, const Float8& b) noexcept {
        return simd::interleave_low8(a, b);
    }
    static VEYRA_ALWAYS_INLINE Float8 high(const Float8& a, const Float8& b) noexcept {
        return simd::interleave_high8(a, b);
    }
    static VEYRA_ALWAYS_INLINE Mask finite(const Float8& v) noexcept {
        return simd::finite_lanes8(v);
    }
    static VEYRA_ALWAYS_INLINE bool all(const Mask& m) noexcept { return simd::all_lanes8(m); }
};

// Splits n/2 interleaved pairs (x[2j], x[2j+1]) into two arrays; false when
// any value is NaN or infinite (all pairs are split regardless).
template <typename T>
VEYRA_ALWAYS_INLINE bool deinterleave(const float* x, std::size_t pairs, float* even,
                                      float* odd) noexcept {
    using L = Lanes<T>;
    typename L::Mask finite = L::all_set;
    std::size_t j = 0;
    for (; j + L::count <= pairs; j += L::count) {
        const T lo = L::load(x + 2 * j);
        const T hi = L::load(x + 2 * j + L::count);
        finite &= L::finite(lo) & L::finite(hi);
        L::store(even + j, L::even(lo, hi));
        L::store(odd + j, L::odd(lo, hi));
    }
    bool ok = L::all(finite);
    for (; j < pairs; ++j) {
        even[j] = x[2 * j];
        odd[j] = x[2 * j + 1];
        ok = ok && std::isfinite(even[j]) && std::isfinite(odd[j]);
    }
    return ok;
}

// `deinterleave` of the products x[t] w[t]; false when any product is NaN or
// infinite (all pairs are split regardless).
template <typename T>
VEYRA_ALWAYS_INLINE bool deinterleave_windowed(const float* x, const float* w, std::size_t pairs,
                                               float* even, float* odd) noexcept {
    using L = Lanes<T>;
    typename L::Mask finite = L::all_set;
    std::size_t j = 0;
    for (; j + L::count <= pairs; j += L::count) {
        const T lo = L::load(x + 2 * j) * L::load(w + 2 * j);
        const T hi = L::load(x + 2 * j + L::count) * L::load(w + 2 * j + L::count);
        finite &= L::finite(lo) & L::finite(hi);
        L::store(even + j, L::even(lo, hi));
        L::store(odd + j, L::odd(lo, hi));
    }
    bool ok = L::all(finite);
    for (; j < pairs; ++j) {
        even[j] = x[2 * j] * w[2 * j];
        odd[j] = x[2 * j + 1] * w[2 * j + 1];
        ok = ok && std::isfinite(even[j]) && std::isfinite(odd[j]);
    }
    return ok;
}

// Forward untangling of bin k from the packed spectrum, with a = Z[k],
// b = Z[h-k] and w = e^(-2 pi i k/n):
//   E = (a + conj b)/2 = ((ar + br)/2, (ai - bi)/2)
//   O = (a - conj b)/2i = ((ai + bi)/2, (br - ar)/2)
//   X[k] = E + w O
template <typename T>
VEYRA_ALWAYS_INLINE void unpack_bin(const T& ar, const T& ai, const T& br, const T& bi,
                                    const T& wr, const T& wi, T& xr, T& xi) noexcept {
    const T er = ar + br;
    const T ei = ai - bi;
    const T orr = ai + bi;
    const T oi = br - ar;
    const T half = T{} + 0.5f;
    xr = half * (er + (wr * orr - wi * oi));
    xi = half * (ei + (wr * oi + wi * orr));
}

// The spectrum X[0..h] from the packed one Z[0..h-1], written interleaved
// to x (2h+2 floats); false when any bin came out non-finite.
template <typename T>
VEYRA_ALWAYS_INLINE bool unpack(const float* zr, const float* zi, const float* wr, const float* wi,
                                std::size_t h, float* x) noexcept {
    using L = Lanes<T>;
    // Bins 0 and n/2 are exactly real, so `inverse` takes them back.
    x[0] = zr[0] + zi[0];
    x[1] = 0.0f;
    x[2 * h] = zr[0] - zi[0];
    x[2 * h + 1] = 0.0f;
    bool ok = std::isfinite(x[0]) && std::isfinite(x[2 * h]);
    typename L::Mask finite = L::all_set;
    std::size_t k = 1;
    for (; k + L::count <= h; k += L::count) {
        const std::size_t mirror = h - k - (L::count - 1);
        T outr;
        T outi;
        unpack_bin(L::load(zr + k), L::load(zi + k), L::reverse(L::load(zr + mirror)),
                   L::reverse(L::load(zi + mirror)), L::load(wr + k), L::load(wi + k), outr, outi);
        finite &= L::finite(outr) & L::finite(outi);
        L::store(x + 2 * k, L::low(outr, outi));
        L::store(x + 2 * k + L::count, L::high(outr, outi));
    }
    ok = ok && L::all(finite);
    for (; k < h; ++k) {
        unpack_bin(zr[k], zi[k], zr[h - k], zi[h - k], wr[k], wi[k], x[2 * k], x[2 * k + 1]);
        ok = ok && std::isfinite(x[2 * k]) && std::isfinite(x[2 * k + 1]);
    }
    return ok;
}

// Inverse packing of bin k, with a = X[k], c = X[h-k], w = e^(-2 pi i k/n):
// twice the packed spectrum Z[k] = E + i O, where E = (a + conj c)/2 and
// O = conj(w) (a - conj c)/2:
//   2Z = (Er - wr Di + wi Dr, Ei + wr Dr + wi Di),
//   E' = a + conj c = (ar + cr, ai - ci), D = a - conj c = (ar - cr, ai + ci).
template <typename T>
VEYRA_ALWAYS_INLINE void pack_bin(const T& ar, const T& ai, const T& cr, const T& ci, const T& wr,
                                  const T& wi, T& zr, T& zi) noexcept {
    const T er = ar + cr;
    const T ei = ai - ci;
    const T dr = ar - cr;
    const T di = ai + ci;
    zr = er - (wr * di - wi * dr);
    zi = ei + (wr * dr + wi * di);
}

// Twice the packed spectrum Z[0..h-1] from the interleaved bins x[0..h]
// (read in place, so no separate split pass is needed); false when any
// input value is NaN or infinite (the packing is done regardless).
template <typename T>
VEYRA_ALWAYS_INLINE bool pack(const float* x, const float* wr, const float* wi, std::size_t h,
                              float* zr, float* zi) noexcept {
    using L = Lanes<T>;
    bool ok = std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2 * h]) &&
              std::isfinite(x[2 * h + 1]);
    pack_bin(x[0], x[1], x[2 * h], x[2 * h + 1], 1.0f, 0.0f, zr[0], zi[0]);
    typename L::Mask finite = L::all_set;
    std::size_t k = 1;
    for (; k + L::count <= h; k += L::count) {
        const std::size_t mirror = h - k - (L::count - 1);
        const T alo = L::load(x + 2 * k);
        const T ahi = L::load(x + 2 * k + L::count);
        const T clo = L::load(x + 2 * mirror);
        const T chi = L::load(x + 2 * mirror + L::count);
        // Every bin 1..h-1 passes once as a; checking those covers them all.
        finite &= L::finite(alo) & L::finite(ahi);
        T outr;
        T outi;
        pack_bin(L::even(alo, ahi), L::odd(alo, ahi), L::reverse(L::even(clo, chi)),
                 L::reverse(L::odd(clo, chi)), L::load(wr + k), L::load(wi + k), outr, outi);
        L::store(zr + k, outr);
        L::store(zi + k, outi);
    }
    ok = ok && L::all(finite);
    for (; k < h; ++k) {
        ok = ok && std::isfinite(x[2 * k]) && std::isfinite(x[2 * k + 1]);
        pack_bin(x[2 * k], x[2 * k + 1], x[2 * (h - k)], x[2 * (h - k) + 1], wr[k], wi[k], zr[k],
                 zi[k]);
    }
    return ok;
}

// The inverse of `deinterleave`, each value times `scale`; false when any
// scaled value is NaN or infinite (everything is written regardless).
template <typename T>
VEYRA_ALWAYS_INLINE bool interleave(const float* even, const float* odd, std::size_t pairs,
                                    float scale, float* x) noexcept {
    using L = Lanes<T>;
    const T s = T{} + scale;
    typename L::Mask finite = L::all_set;
    std::size_t j = 0;
    for (; j + L::count <= pairs; j += L::count) {
        const T a = L::load(even + j) * s;
        const T b = L::load(odd + j) * s;
        finite &= L::finite(a) & L::finite(b);
        L::store(x + 2 * j, L::low(a, b));
        L::store(x + 2 * j + L::count, L::high(a, b));
    }
    bool ok = L::all(finite);
    for (; j < pairs; ++j) {
        x[2 * j] = even[j] * scale;
        x[2 * j + 1] = odd[j] * scale;
        ok = ok && std::isfinite(x[2 * j]) && std::isfinite(x[2 * j + 1]);
    }
    return ok;
}

// The passes below serve the minimum-phase filter design only: they fold its
// per-bin and per-sample steps into the transforms' own pre and post passes,
// so its data crosses memory fewer times. Each computes exactly what the
// separate steps did on the same values.

// `pack` for bins that are purely real (x: h+1 reals), without reading or
// multiplying the zero imaginary parts: with a and c real, pack_bin reduces
// to these two lines, bit for bit.
template <typename T>
VEYRA_ALWAYS_INLINE void pack_real_bin(const T& a, const T& c, const T& wr, const T& wi, T& zr,
                                       T& zi) noexcept {
    const T er = a + c;
    const T dr = a - c;
    zr = er + wi * dr;
    zi = wr * dr;
}

template <typename T>
VEYRA_ALWAYS_INLINE bool pack_real(const float* x, const float* wr, const float* wi, std::size_t h,
                                   float* zr, float* zi) noexcept {
    using L = Lanes<T>;
    bool ok = std::isfinite(x[0]) && std::isfinite(x[h]);
    zr[0] = x[0] + x[h];
    zi[0] = x[0] - x[h];
    typename L::Mask finite = L::all_set;
    std::size_t k = 1;
    for (; k + L::count <= h; k += L::count) {
        const std::size_t mirror = h - k - (L::count - 1);
        const T a = L::load(x + k);
        finite &= L::finite(a);
        T outr;
        T outi;
        pack_real_bin(a, L::reverse(L::load(x + mirror)), L::load(wr + k), L::load(wi + k), outr,
                      outi);
        L::store(zr + k, outr);
        L::store(zi + k, outi);
    }
    ok = ok && L::all(finite);
    for (; k < h; ++k) {
        ok = ok && std::isfinite(x[k]);
        pack_real_bin(x[k], x[h - k], wr[k], wi[k], zr[k], zi[k]);
    }
    return ok;
}

// `pack` for bins given in polar form, bin k = m[k] (cos[k], sin[k]), formed
// here instead of in a pass of their own; false when any bin is NaN or
// infinite.
template <typename T>
VEYRA_ALWAYS_INLINE bool pack_polar(const float* m, const float* cosine, const float* sine,
                                    const float* wr, const float* wi, std::size_t h, float* zr,
                                    float* zi) noexcept {
    using L = Lanes<T>;
    const float a0r = m[0] * cosine[0];
    const float a0i = m[0] * sine[0];
    const float ahr = m[h] * cosine[h];
    const float ahi = m[h] * sine[h];
    bool ok = std::isfinite(a0r) && std::isfinite(a0i) && std::isfinite(ahr) && std::isfinite(ahi);
    pack_bin(a0r, a0i, ahr, ahi, 1.0f, 0.0f, zr[0], zi[0]);
    typename L::Mask finite = L::all_set;
    std::size_t k = 1;
    for (; k + L::count <= h; k += L::count) {
        const std::size_t mirror = h - k - (L::count - 1);
        const T am = L::load(m + k);
        const T ar = am * L::load(cosine + k);
        const T ai = am * L::load(sine + k);
        const T cm = L::load(m + mirror);
        const T cr = L::reverse(cm * L::load(cosine + mirror));
        const T ci = L::reverse(cm * L::load(sine + mirror));
        // Every bin 1..h-1 passes once as a; checking those covers them all.
        finite &= L::finite(ar) & L::finite(ai);
        T outr;
        T outi;
        pack_bin(ar, ai, cr, ci, L::load(wr + k), L::load(wi + k), outr, outi);
        L::store(zr + k, outr);
        L::store(zi + k, outi);
    }
    ok = ok && L::all(finite);
    for (; k < h; ++k) {
        const float ar = m[k] * cosine[k];
        const float ai = m[k] * sine[k];
        ok = ok && std::isfinite(ar) && std::isfinite(ai);
        pack_bin(ar, ai, m[h - k] * cosine[h - k], m[h - k] * sine[h - k], wr[k], wi[k], zr[k],
                 zi[k]);
    }
    return ok;
}

// The real cepstrum's scaling and causal fold on its samples in split form
// (sample 2j in even[j], 2j+1 in odd[j], unscaled, h = n/2 >= 2 values each),
// in place: samples 0 and n/2 times `scale`, 1..n/2-1 times 2 `scale`, the
// rest zero. False when any unscaled sample is NaN or infinite, which is
// exactly when its scaled value is (scale <= 1/4 only shrinks); the folded
// values are then finite too.
template <typename T>
VEYRA_ALWAYS_INLINE bool fold(float* even, float* odd, std::size_t h, float scale) noexcept {
    using L = Lanes<T>;
    const std::size_t half = h / 2;
    const float first = even[0];
    const float middle = even[half];
    const T twice = T{} + 2.0f * scale;
    const T zero = T{};
    typename L::Mask finite = L::all_set;
    std::size_t j = 0;
    for (; j + L::count <= half; j += L::count) {
        const T e = L::load(even + j);
        const T o = L::load(odd + j);
        finite &= L::finite(e) & L::finite(o);
        L::store(even + j, e * twice);
        L::store(odd + j, o * twice);
    }
    bool ok = true;
    for (; j < half; ++j) {
        ok = ok && std::isfinite(even[j]) && std::isfinite(odd[j]);
        even[j] *= 2.0f * scale;
        odd[j] *= 2.0f * scale;
    }
    for (; j + L::count <= h; j += L::count) {
        finite &= L::finite(L::load(even + j)) & L::finite(L::load(odd + j));
        L::store(even + j, zero);
        L::store(odd + j, zero);
    }
    for (; j < h; ++j) {
        ok = ok && std::isfinite(even[j]) && std::isfinite(odd[j]);
        even[j] = 0.0f;
        odd[j] = 0.0f;
    }
    even[0] = first * scale;
    even[half] = middle * scale;
    return ok && L::all(finite);
}

// Only the imaginary parts of the spectrum X[0..h] from the packed one (the
// lines of `unpack` that form them), into h+1 contiguous floats; those of
// bins 0 and n/2 are exactly zero. False when any came out non-finite.
template <typename T>
VEYRA_ALWAYS_INLINE bool unpack_imaginary(const float* zr, const float* zi, const float* wr,
                                          const float* wi, std::size_t h, float* x) noexcept {
    using L = Lanes<T>;
    x[0] = 0.0f;
    x[h] = 0.0f;
    const T half = T{} + 0.5f;
    typename L::Mask finite = L::all_set;
    std::size_t k = 1;
    for (; k + L::count <= h; k += L::count) {
        const std::size_t mirror = h - k - (L::count - 1);
        const T ar = L::load(zr + k);
        const T ai = L::load(zi + k);
        const T br = L::reverse(L::load(zr + mirror));
        const T bi = L::reverse(L::load(zi + mirror));
        const T wr_k = L::load(wr + k);
        const T wi_k = L::load(wi + k);
        const T out = half * ((ai - bi) + (wr_k * (br - ar) + wi_k * (ai + bi)));
        finite &= L::finite(out);
        L::store(x + k, out);
    }
    bool ok = L::all(finite);
    for (; k < h; ++k) {
        const float ar = zr[k];
        const float ai = zi[k];
        const float br = zr[h - k];
        const float bi = zi[h - k];
        x[k] = 0.5f * ((ai - bi) + (wr[k] * (br - ar) + wi[k] * (ai + bi)));
        ok = ok && std::isfinite(x[k]);
    }
    return ok;
}

// The impulse response's scaling, taper and truncation to n/2 taps on its
// samples in split form (as in `fold`, h >= 2), in place: sample i < n/2
// becomes (x * scale) * taper[i], the rest zero. Reports separately whether
// every unscaled sample was finite (the inverse transform's check) and
// whether every tapered one is (the next forward transform's), and the sum
// of the tapered samples' sizes: no bin of their spectrum, nor any value on
// the way to it, is larger than a few times that sum.
struct TaperChecks {
    bool samples;
    bool tapered;
    float size_sum;
};

template <typename T>
VEYRA_ALWAYS_INLINE TaperChecks apply_taper(float* even, float* odd, std::size_t h, float scale,
                                            const float* taper) noexcept {
    using L = Lanes<T>;
    const std::size_t half = h / 2;
    const T s = T{} + scale;
    const T zero = T{};
    typename L::Mask finite = L::all_set;
    typename L::Mask tapered = L::all_set;
    T sizes = zero;
    std::size_t j = 0;
    for (; j + L::count <= half; j += L::count) {
        const T e = L::load(even + j);
        const T o = L::load(odd + j);
        const T lo = L::load(taper + 2 * j);
        const T hi = L::load(taper + 2 * j + L::count);
        finite &= L::finite(e) & L::finite(o);
        const T te = (e * s) * L::even(lo, hi);
        const T to = (o * s) * L::odd(lo, hi);
        tapered &= L::finite(te) & L::finite(to);
        sizes += (te < zero ? zero - te : te) + (to < zero ? zero - to : to);
        L::store(even + j, te);
        L::store(odd + j, to);
    }
    bool ok = true;
    bool ok_tapered = true;
    float size_sum = 0.0f;
    for (std::size_t l = 0; l < L::count; ++l) {
        size_sum += sizes[l];
    }
    for (; j < half; ++j) {
        ok = ok && std::isfinite(even[j]) && std::isfinite(odd[j]);
        even[j] = (even[j] * scale) * taper[2 * j];
        odd[j] = (odd[j] * scale) * taper[2 * j + 1];
        ok_tapered = ok_tapered && std::isfinite(even[j]) && std::isfinite(odd[j]);
        size_sum += std::fabs(even[j]) + std::fabs(odd[j]);
    }
    for (; j + L::count <= h; j += L::count) {
        finite &= L::finite(L::load(even + j)) & L::finite(L::load(odd + j));
        L::store(even + j, zero);
        L::store(odd + j, zero);
    }
    for (; j < h; ++j) {
        ok = ok && std::isfinite(even[j]) && std::isfinite(odd[j]);
        even[j] = 0.0f;
        odd[j] = 0.0f;
    }
    return {ok && L::all(finite), ok_tapered && L::all(tapered), size_sum};
}

// Each pass as a plain function, once for the baseline and once built for AVX2.
bool deinterleave_four(const float* x, std::size_t pairs, float* even, float* odd) noexcept {
    return deinterleave<Float4>(x, pairs, even, odd);
}
__attribute__((target("avx2"))) bool deinterleave_eight(const float* x, std::size_t pairs,
                                                        float* even, float* odd) noexcept {
    return deinterleave<Float8>(x, pairs, even, odd);
}
bool deinterleave_windowed_four(const float* x, const float* w, std::size_t pairs, float* even,
                                float* odd) noexcept {
    return deinterleave_windowed<Float4>(x, w, pairs, even, odd);
}
__attribute__((target("avx2"))) bool deinterleave_windowed_eight(const float* x, const float* w,
                                                                 std::size_t pairs, float* even,
                                                                 float* odd) noexcept {
    return deinterleave_windowed<Float8>(x, w, pairs, even, odd);
}
bool unpack_four(const float* zr, const float* zi, const float* wr, const float* wi,
                 std::size_t h, float* x) noexcept {
    return unpack<Float4>(zr, zi, wr, wi, h, x);
}
__attribute__((target("avx2"))) bool unpack_eight(const float* zr, const float* zi,
                                                  const float* wr, const float* wi, std::size_t h,
                                                  float* x) noexcept {
    return unpack<Float8>(zr, zi, wr, wi, h, x);
}
bool pack_four(const float* x, const float* wr, const float* wi, std::size_t h, float* zr,
               float* zi) noexcept {
    return pack<Float4>(x, wr, wi, h, zr, zi);
}
__attribute__((target("avx2"))) bool pack_eight(const float* x, const float* wr, const float* wi,
                                                std::size_t h, float* zr, float* zi) noexcept {
    return pack<Float8>(x, wr, wi, h, zr, zi);
}
bool interleave_four(const float* even, const float* odd, std::size_t pairs, float scale,
                     float* x) noexcept {
    return interleave<Float4>(even, odd, pairs, scale, x);
}
__attribute__((target("avx2"))) bool interleave_eight(const float* even, const float* odd,
                                                      std::size_t pairs, float scale,
                                                      float* x) noexcept {
    return interleave<Float8>(even, odd, pairs, scale, x);
}

bool pack_real_four(const float* x, const float* wr, const float* wi, std::size_t h, float* zr,
                    float* zi) noexcept {
    return pack_real<Float4>(x, wr, wi, h, zr, zi);
}
__attribute__((target("avx2"))) bool pack_real_eight(const float* x, const float* wr,
                                                     const float* wi, std::size_t h, float* zr,
                                                     float* zi) noexcept {
    return pack_real<Float8>(x, wr, wi, h, zr, zi);
}
bool pack_polar_four(const float* m, const float* cosine, const float* sine, const float* wr,
                     const float* wi, std::size_t h, float* zr, float* zi) noexcept {
    return pack_polar<Float4>(m, cosine, sine, wr, wi, h, zr, zi);
}
__attribute__((target("avx2"))) bool pack_polar_eight(const float* m, const float* cosine,
                                                      const float* sine, const float* wr,
                                                      const float* wi, std::size_t h, float* zr,
                                                      float* zi) noexcept {
    return pack_polar<Float8>(m, cosine, sine, wr, wi, h, zr, zi);
}
bool fold_four(float* even, float* odd, std::size_t h, float scale) noexcept {
    return fold<Float4>(even, odd, h, scale);
}
__attribute__((target("avx2"))) bool fold_eight(float* even, float* odd, std::size_t h,
                                                float scale) noexcept {
    return fold<Float8>(even, odd, h, scale);
}
bool unpack_imaginary_four(const float* zr, const float* zi, const float* wr, const float* wi,
                           std::size_t h, float* x) noexcept {
    return unpack_imaginary<Float4>(zr, zi, wr, wi, h, x);
}
__attribute__((target("avx2"))) bool unpack_imaginary_eight(const float* zr, const float* zi,
                                                            const float* wr, const float* wi,
                                                            std::size_t h, float* x) noexcept {
    return unpack_imaginary<Float8>(zr, zi, wr, wi, h, x);
}
TaperChecks apply_taper_four(float* even, float* odd, std::size_t h, float scale,
                             const float* taper) noexcept {
    return apply_taper<Float4>(even, odd, h, scale, taper);
}
__attribute__((target("avx2"))) TaperChecks apply_taper_eight(float* even, float* odd,
                                                              std::size_t h, float scale,
                                                              const float* taper) noexcept {
    return apply_taper<Float8>(even, odd, h, scale, taper);
}

#undef VEYRA_ALWAYS_INLINE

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
    wide_ = StockhamFft::wide_vectors_available();
    fft_.use_wide_vectors(wide_);
    return Status::ok;
}

template <typename Sample>
void FastRealFftPlan<Sample>::use_wide_vectors(bool wide) noexcept {
    wide_ = wide && StockhamFft::wide_vectors_available();
    fft_.use_wide_vectors(wide_);
}

template <typename Sample>
Status FastRealFftPlan<Sample>::forward(std::span<const Sample> input,
                                        std::span<Complex> output) noexcept {
    return run_forward(input, output, false);
}

template <typename Sample>
Status FastRealFftPlan<Sample>::forward_direct(std::span<const Sample> input,
                                               std::span<Complex> output) noexcept {
    return run_forward(input, output, true);
}

template <typename Sample>
Status FastRealFftPlan<Sample>::inverse(std::span<const Complex> input,
                                        std::span<Sample> output) noexcept {
    return run_inverse(input, output, false);
}

template <typename Sample>
Status FastRealFftPlan<Sample>::inverse_direct(std::span<const Complex> input,
                                               std::span<Sample> output) noexcept {
    return run_inverse(input, output, true);
}

template <typename Sample>
Status FastRealFftPlan<Sample>::run_forward(std::span<const Sample> input,
                                            std::span<Complex> output, bool direct) noexcept {
    if (const Status status = fft_checks::check_spans(size_, input, output); status != Status::ok) {
        return status;
    }
    const std::size_t n = size_;
    const std::size_t h = n / 2;
    const bool finite_input = wide_ ? deinterleave_eight(input.data(), h, re(0), im(0))
                                    : deinterleave_four(input.data(), h, re(0), im(0));
    if (!finite_input) {
        return Status::non_finite_input;
    }
    return finish_forward(output, direct);
}

template <typename Sample>
Status FastRealFftPlan<Sample>::forward_windowed(std::span<const Sample> older,
                                                 std::span<const Sample> newer,
                                                 std::span<const Sample> window,
                                                 std::span<Complex> output) noexcept {
    const std::size_t n = size_;
    if (n == 0) {
        return Status::not_prepared;
    }
    const std::size_t first = older.size();
    const std::size_t second = newer.size();
    const std::size_t count = first + second;
    if (count > n || window.size() != count || output.size() != n / 2 + 1 ||
        output.data() == nullptr || (first != 0 && older.data() == nullptr) ||
        (second != 0 && newer.data() == nullptr) || (count != 0 && window.data() == nullptr)) {
        return Status::invalid_argument;
    }
    const std::size_t h = n / 2;
    float* even = re(0);
    float* odd = im(0);
    const float* w = window.data();
    auto split = [this](const float* x, const float* wx, std::size_t pairs, float* e, float* o) {
        return wide_ ? deinterleave_windowed_eight(x, wx, pairs, e, o)
                     : deinterleave_windowed_four(x, wx, pairs, e, o);
    };
    // The whole pairs of the older part; a pair that straddles the two
    // parts; the whole pairs of the newer part; a last sample whose partner
    // is padding; the padding.
    bool finite = split(older.data(), w, first / 2, even, odd);
    std::size_t pair = first / 2;
    std::size_t from = 0;  // the newer part's first sample not yet placed
    if (first % 2 != 0) {
        even[pair] = older[first - 1] * w[first - 1];
        odd[pair] = second != 0 ? newer[0] * w[first] : 0.0f;
        finite = finite && std::isfinite(even[pair]) && std::isfinite(odd[pair]);
        ++pair;
        from = second != 0 ? 1 : 0;
    }
    const std::size_t newer_pairs = (second - from) / 2;
    finite = split(newer.data() + from, w + first + from, newer_pairs, even + pair, odd + pair) &&
             finite;
    pair += newer_pairs;
    from += 2 * newer_pairs;
    if (from < second) {
        even[pair] = newer[from] * w[first + from];
        odd[pair] = 0.0f;
        finite = finite && std::isfinite(even[pair]);
        ++pair;
    }
    std::fill(even + pair, even + h, 0.0f);
    std::fill(odd + pair, odd + h, 0.0f);
    if (!finite) {
        return Status::non_finite_input;
    }
    return finish_forward(output, true);
}

template <typename Sample>
Status FastRealFftPlan<Sample>::finish_forward(std::span<Complex> output, bool direct) noexcept {
    const std::size_t h = size_ / 2;
    const std::size_t packed = fft_.forward(re(0), im(0), re(1), im(1)) ? 1 : 0;
    // Unless direct, the spectrum is built interleaved in the free pair (its
    // two rows are adjacent, 2h+8 floats) and copied out only once it is
    // known finite.
    float* spectrum = direct ? reinterpret_cast<float*>(output.data()) : re(1 - packed);
    const float* wr = unpack_.data();
    const float* wi = wr + h;
    const bool finite_output =
        wide_ ? unpack_eight(re(packed), im(packed), wr, wi, h, spectrum)
              : unpack_four(re(packed), im(packed), wr, wi, h, spectrum);
    if (!finite_output) {
        return Status::non_finite_output;
    }
    if (!direct) {
        std::memcpy(static_cast<void*>(output.data()), spectrum, (h + 1) * sizeof(Complex));
    }
    return Status::ok;
}

template <typename Sample>
Status FastRealFftPlan<Sample>::run_inverse(std::span<const Complex> input,
                                            std::span<Sample> output, bool direct) noexcept {
    if (const Status status = fft_checks::check_spans(size_, output, input); status != Status::ok) {
        return status;
    }
    const std::size_t n = size_;
    const std::size_t h = n / 2;
    const float* x = reinterpret_cast<const float*>(input.data());

    // The packed spectrum goes in with its real and imaginary parts swapped,
    // which makes the forward FFT an unscaled inverse one (and swaps its
    // result back the same way).
    float* zr = im(0);
    float* zi = re(0);
    const float* wr = unpack_.data();
    const float* wi = wr + h;
    const bool finite_input =
        wide_ ? pack_eight(x, wr, wi, h, zr, zi) : pack_four(x, wr, wi, h, zr, zi);
    if (!finite_input) {
        return Status::non_finite_input;
    }
    // -0.0 compares equal to zero and is accepted.
    if (x[1] != 0.0f || x[2 * h + 1] != 0.0f) {
        return Status::not_hermitian;
    }

    const std::size_t result = fft_.forward(re(0), im(0), re(1), im(1)) ? 1 : 0;
    // Swapped: the real part (even samples) is in the imaginary row. Unless
    // direct, the samples are built in the free pair and copied out once
    // known finite.
    const float* even = im(result);
    const float* odd = re(result);
    float* samples = direct ? output.data() : re(1 - result);
    const float scale = 1.0f / static_cast<float>(n);
    const bool finite_output = wide_ ? interleave_eight(even, odd, h, scale, samples)
                                     : interleave_four(even, odd, h, scale, samples);
    if (!finite_output) {
        return Status::non_finite_output;
    }
    if (!direct) {
        std::memcpy(output.data(), samples, n * sizeof(Sample));
    }
    return Status::ok;
}

template <typename Sample>
void FastRealFftPlan<Sample>::transform(float*& re, float*& im, float*& free_re,
                                        float*& free_im) const noexcept {
    if (fft_.forward(re, im, free_re, free_im)) {
        std::swap(re, free_re);
        std::swap(im, free_im);
    }
}

template <typename Sample>
Status FastRealFftPlan<Sample>::cepstrum_phases(const float* logs, float* phases) noexcept {
    const std::size_t n = size_;
    const std::size_t h = n / 2;
    const float* wr = unpack_.data();
    const float* wi = wr + h;
    // The inverse: packed spectrum in swapped (see `inverse`), samples out
    // swapped, even ones in the imaginary row.
    float* a = re(0);
    float* b = im(0);
    float* free_a = re(1);
    float* free_b = im(1);
    const bool finite_logs =
        wide_ ? pack_real_eight(logs, wr, wi, h, b, a) : pack_real_four(logs, wr, wi, h, b, a);
    if (!finite_logs) {
        return Status::non_finite_input;
    }
    transform(a, b, free_a, free_b);
    float* even = b;
    float* odd = a;
    const float scale = 1.0f / static_cast<float>(n);
    const bool finite_cepstrum =
        wide_ ? fold_eight(even, odd, h, scale) : fold_four(even, odd, h, scale);
    if (!finite_cepstrum) {
        return Status::non_finite_output;
    }
    // The forward transform starts from the split samples as they are.
    a = even;
    b = odd;
    transform(a, b, free_a, free_b);
    // Only the imaginary parts are formed and checked. The real parts (the
    // log magnitude once more) were checked too by the separate transform,
    // but they cannot overflow: the logarithms of positive finite floats lie
    // within +-104, so the folded cepstrum stays below 210 and no sum over
    // fewer than 2^20 of its samples comes near the float range.
    const bool finite_phases = wide_ ? unpack_imaginary_eight(a, b, wr, wi, h, phases)
                                     : unpack_imaginary_four(a, b, wr, wi, h, phases);
    return finite_phases ? Status::ok : Status::non_finite_output;
}

template <typename Sample>
Status FastRealFftPlan<Sample>::tapered_response(const float* magnitude, const float* cosine,
                                                 const float* sine, const float* taper,
                                                 Complex* output) noexcept {
    const std::size_t n = size_;
    const std::size_t h = n / 2;
    const float* wr = unpack_.data();
    const float* wi = wr + h;
    float* a = re(0);
    float* b = im(0);
    float* free_a = re(1);
    float* free_b = im(1);
    const bool finite_bins = wide_ ? pack_polar_eight(magnitude, cosine, sine, wr, wi, h, b, a)
                                   : pack_polar_four(magnitude, cosine, sine, wr, wi, h, b, a);
    if (!finite_bins) {
        return Status::non_finite_input;
    }
    if (magnitude[0] * sine[0] != 0.0f || magnitude[h] * sine[h] != 0.0f) {
        return Status::not_hermitian;
    }
    transform(a, b, free_a, free_b);
    float* even = b;
    float* odd = a;
    const float scale = 1.0f / static_cast<float>(n);
    const TaperChecks checks = wide_ ? apply_taper_eight(even, odd, h, scale, taper)
                                     : apply_taper_four(even, odd, h, scale, taper);
    if (!checks.samples) {
        return Status::non_finite_output;
    }
    if (!checks.tapered) {
        return Status::non_finite_input;
    }
    a = even;
    b = odd;
    transform(a, b, free_a, free_b);
    // Every value of the transform and its unpacking stays within a few
    // times the sum of the taps' sizes, so below 2^120 (NaN fails the test)
    // nothing can overflow and the bins go straight to `output`. Otherwise
    // they are built in the free pair (its rows are adjacent whichever came
    // first) and copied out only once known finite.
    const bool bounded = checks.size_sum <= 0x1p120f;
    float* spectrum = bounded ? reinterpret_cast<float*>(output) : std::min(free_a, free_b);
    const bool finite_output = wide_ ? unpack_eight(a, b, wr, wi, h, spectrum)
                                     : unpack_four(a, b, wr, wi, h, spectrum);
    if (!finite_output) {
        return Status::non_finite_output;
    }
    if (!bounded) {
        std::memcpy(static_cast<void*>(output), spectrum, (h + 1) * sizeof(Complex));
    }
    return Status::ok;
}

template class FastRealFftPlan<float>;

}  // namespace veyra::spectral::transforms
