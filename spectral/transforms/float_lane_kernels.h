#pragma once

// The lane kernels behind float_lane_math.h, shared by its four-lane
// baseline code and its eight-lane code built for AVX2 with FMA. Each
// translation unit that includes this gets its own copies (everything is in
// an unnamed namespace), so code built for AVX2 never stands in for the
// baseline's. Not for use elsewhere.
//
// A kernel takes its lane type from L: L::F and L::I are the float and
// int32 vectors, L::mul_add(a, b, c) is a * b + c, rounded once where the
// lanes have FMA and twice where they do not. Every multiply-add of the
// kernels goes through it, so the four-lane results keep the bits the
// plain expressions give.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace veyra::spectral::math {
namespace {

#define VEYRA_LANES_INLINE inline __attribute__((always_inline))

template <typename To, typename From>
VEYRA_LANES_INLINE To bits_as(const From& v) noexcept {
    static_assert(sizeof(To) == sizeof(From));
    To out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// ln 2 in two parts: the first has 9 significant bits, so k * ln2_high is
// exact for every exponent k a float has.
constexpr float ln2_high = 0.693359375f;
constexpr float ln2_low = -2.12194440e-4f;

// exp(x) for x in [-87, 88]: x = k ln2 + r, |r| <= ln2/2, e^r = 1 + r +
// r^2 P(r), P of degree 4 fitted for least maximum relative error of e^r
// over that interval (3e-9, a twentieth of an ulp), 2^k put into the
// exponent bits directly. Results are normal floats throughout this range.
template <typename L, typename F = typename L::F, typename I = typename L::I>
VEYRA_LANES_INLINE F exp_lanes(const F& x) noexcept {
    constexpr float shifter = 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
    const F k = L::mul_add(x, F{} + 1.44269504088896341f, F{} + shifter) - shifter;
    const F r = L::mul_add(-k, F{} + ln2_low, L::mul_add(-k, F{} + ln2_high, x));
    F p = L::mul_add(r, F{} + 1.3814630733e-3f, F{} + 8.3687103782e-3f);
    p = L::mul_add(p, r, F{} + 4.1668387174e-2f);
    p = L::mul_add(p, r, F{} + 1.6666520685e-1f);
    p = L::mul_add(p, r, F{} + 4.9999993452e-1f);
    const F e_r = L::mul_add(p, r * r, r) + 1.0f;
    const I exponent = (__builtin_convertvector(k, I) + 127) << 23;
    return e_r * bits_as<F>(exponent);
}

// y = 2^e (1 + f) with 1 + f in [sqrt(1/2), sqrt(2)), so that f is exact
// and log(1 + f) never cancels against e ln 2. Subtracting the bits of
// sqrt(1/2) carries into the exponent field exactly when the significand
// reaches sqrt(2), which gives e without a comparison; `shift` is e in the
// exponent field's place, for taking it off y (and off 1.0 for 2^-e).
template <typename F, typename I>
VEYRA_LANES_INLINE void split_exponent(const F& y, I& e, I& shift, F& f) noexcept {
    const I bits = bits_as<I>(y);
    const I from_half_root = bits - 0x3F3504F3;
    e = from_half_root >> 23;
    shift = from_half_root & static_cast<std::int32_t>(0xFF800000u);
    f = bits_as<F>(bits - shift) - 1.0f;  // exact: 1 + f lies within a factor of two of 1
}

// log(1 + f) - f for f in [sqrt(1/2) - 1, sqrt(2) - 1]: f^2 (f P(f) - 1/2),
// P of degree 7 fitted for least maximum relative error of the whole
// log(1 + f) (below 6e-9, a twentieth of an ulp). A polynomial in f instead
// of the series in f / (f + 2) spares the lanes a division, and its terms
// are gathered in pairs (Estrin) rather than one after another, which
// shortens the chain of dependent steps from fourteen to six.
template <typename L, typename F = typename L::F>
VEYRA_LANES_INLINE F log1p_beyond_linear(const F& f) noexcept {
    const F z = f * f;
    const F p01 = L::mul_add(f, F{} - 2.5000821032e-1f, F{} + 3.3333331708e-1f);
    const F p23 = L::mul_add(f, F{} - 1.6623357410e-1f, F{} + 2.0001226863e-1f);
    const F p45 = L::mul_add(f, F{} - 1.3160182163e-1f, F{} + 1.4201758352e-1f);
    const F p67 = L::mul_add(f, F{} - 7.6344939863e-2f, F{} + 1.2761574550e-1f);
    const F p03 = L::mul_add(z, p23, p01);
    const F p47 = L::mul_add(z, p67, p45);
    const F p = L::mul_add(z * z, p47, p03);
    return z * L::mul_add(f, p, F{} - 0.5f);
}

// log(y) for normal positive y. The small terms are summed before f and
// e ln 2 (the high part of which is exact), so each adds its error at the
// scale of its own size.
template <typename L, typename F = typename L::F, typename I = typename L::I>
VEYRA_LANES_INLINE F log_lanes(const F& y) noexcept {
    I e, shift;
    F f;
    split_exponent(y, e, shift, f);
    const F ef = __builtin_convertvector(e, F);
    const F small = L::mul_add(ef, F{} + ln2_low, log1p_beyond_linear<L>(f));
    return L::mul_add(ef, F{} + ln2_high, f + small);
}

// log1p(x) for finite x >= 0: u = 1 + x rounded loses c = x - (u - 1),
// exact here; with u = 2^e (1 + f), log1p(x) = e ln 2 + log(1 + f + c 2^-e),
// and c 2^-e is so small against 1 + f that it joins the linear term and
// the rest of the logarithm may take f + c 2^-e rounded. This spares the
// division of c / u. Where u rounds to 1, x is returned as it is (which
// keeps -0).
template <typename L, typename F = typename L::F, typename I = typename L::I>
VEYRA_LANES_INLINE F log1p_lanes(const F& x) noexcept {
    const F u = x + 1.0f;
    const F c = x - (u - 1.0f);
    I e, shift;
    F f;
    split_exponent(u, e, shift, f);
    // 2^-e; zero for e of 127 and 128, where c / u is far below the
    // result's last bit (a field below zero would make an infinity).
    I scale = 0x3F800000 - shift;
    scale = scale & ~(scale >> 31);
    const F lost = c * bits_as<F>(scale);
    const F ef = __builtin_convertvector(e, F);
    const F small = L::mul_add(ef, F{} + ln2_low, log1p_beyond_linear<L>(f + lost) + lost);
    const F result = L::mul_add(ef, F{} + ln2_high, f + small);
    return u == 1.0f ? x : result;
}

// sin and cos of x for |x| <= 8192: x = j pi/2 + r with pi/2 in three parts
// (the first two with few enough bits that j times them is exact), |r| <=
// pi/4, both series there, then the quadrant j mod 4 picks and signs them.
template <typename L, typename F = typename L::F, typename I = typename L::I>
VEYRA_LANES_INLINE void sincos_lanes(const F& x, F& sine, F& cosine) noexcept {
    constexpr float shifter = 12582912.0f;
    const F j = L::mul_add(x, F{} + 0.636619772367581343f, F{} + shifter) - shifter;
    F r = L::mul_add(-j, F{} + 1.5703125f, x);
    r = L::mul_add(-j, F{} + 4.837512969970703125e-4f, r);
    r = L::mul_add(-j, F{} + 7.54978995489188216e-8f, r);
    const F z = r * r;
    F s = L::mul_add(z, F{} - 1.9515295891e-4f, F{} + 8.3321608736e-3f);
    s = L::mul_add(s, z, F{} - 1.6666654611e-1f);
    s = L::mul_add(s * z, r, r);
    F c = L::mul_add(z, F{} + 2.443315711809948e-5f, F{} - 1.388731625493765e-3f);
    c = L::mul_add(c, z, F{} + 4.166664568298827e-2f);
    c = L::mul_add(c * z, z, -(z * 0.5f)) + 1.0f;
    const I q = __builtin_convertvector(j, I);
    const auto swap = (q & 1) != 0;
    const F sine_part = swap ? c : s;
    const F cosine_part = swap ? s : c;
    sine = (q & 2) != 0 ? -sine_part : sine_part;
    cosine = ((q + 1) & 2) != 0 ? -cosine_part : cosine_part;
}

enum class Function { exp, log, log1p };

template <Function function, typename L, typename F = typename L::F>
VEYRA_LANES_INLINE F evaluate(const F& x) noexcept {
    if constexpr (function == Function::exp) {
        return exp_lanes<L>(x);
    } else if constexpr (function == Function::log) {
        return log_lanes<L>(x);
    } else {
        return log1p_lanes<L>(x);
    }
}

// Whether every x[k] lies in [low, high] (NaN does not), tested a vector at
// a time with the comparisons' masks ANDed together, which costs about half
// of what the test one value at a time does when the compiler vectorizes it.
template <typename L, typename F = typename L::F, typename I = typename L::I>
VEYRA_LANES_INLINE bool all_within(const float* x, std::size_t count, float low,
                                   float high) noexcept {
    constexpr std::size_t lanes = sizeof(F) / sizeof(float);
    I inside = I{} - 1;
    std::size_t k = 0;
    for (; k + lanes <= count; k += lanes) {
        F v;
        std::memcpy(&v, x + k, sizeof v);
        inside &= (v >= low) & (v <= high);
    }
    std::int32_t all = -1;
    for (std::size_t j = 0; j < lanes; ++j) all &= inside[j];
    for (; k < count; ++k) all &= -static_cast<std::int32_t>((x[k] >= low) & (x[k] <= high));
    return all != 0;
}

#undef VEYRA_LANES_INLINE

}  // namespace
}  // namespace veyra::spectral::math
