#include "spectral/transforms/float_lane_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "spectral/transforms/cpu_features.h"

// The eight-lane vectors live only inside functions built for AVX2 (every
// helper taking them is inlined), so GCC's note on their calling convention
// without AVX is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace veyra::spectral::math {
namespace {

#define VEYRA_LANES_INLINE inline __attribute__((always_inline))

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));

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

// exp(x) for x in [-87, 88]: x = k ln2 + r, |r| <= ln2/2, e^r by a degree-7
// polynomial (the coefficients above r^2 fitted for least maximum error
// over that interval), 2^k put into the exponent bits directly. Results are
// normal floats throughout this range.
template <typename F, typename I>
VEYRA_LANES_INLINE F exp_lanes(const F& x) noexcept {
    constexpr float shifter = 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
    const F k = (x * 1.44269504088896341f + shifter) - shifter;
    const F r = (x - k * ln2_high) - k * ln2_low;
    F p = r * 1.9875691500e-4f + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const F e_r = (p * (r * r) + r) + 1.0f;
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
template <typename F>
VEYRA_LANES_INLINE F log1p_beyond_linear(const F& f) noexcept {
    const F z = f * f;
    const F p01 = f * -2.5000821032e-1f + 3.3333331708e-1f;
    const F p23 = f * -1.6623357410e-1f + 2.0001226863e-1f;
    const F p45 = f * -1.3160182163e-1f + 1.4201758352e-1f;
    const F p67 = f * -7.6344939863e-2f + 1.2761574550e-1f;
    const F p03 = z * p23 + p01;
    const F p47 = z * p67 + p45;
    const F p = (z * z) * p47 + p03;
    return z * (f * p - 0.5f);
}

// log(y) for normal positive y. The small terms are summed before f and
// e ln 2 (the high part of which is exact), so each adds its error at the
// scale of its own size.
template <typename F, typename I>
VEYRA_LANES_INLINE F log_lanes(const F& y) noexcept {
    I e, shift;
    F f;
    split_exponent<F, I>(y, e, shift, f);
    const F ef = __builtin_convertvector(e, F);
    return ef * ln2_high + (f + (log1p_beyond_linear(f) + ef * ln2_low));
}

// log1p(x) for finite x >= 0: u = 1 + x rounded loses c = x - (u - 1),
// exact here; with u = 2^e (1 + f), log1p(x) = e ln 2 + log(1 + f + c 2^-e),
// and c 2^-e is so small against 1 + f that it joins the linear term and
// the rest of the logarithm may take f + c 2^-e rounded. This spares the
// division of c / u. Where u rounds to 1, x is returned as it is (which
// keeps -0).
template <typename F, typename I>
VEYRA_LANES_INLINE F log1p_lanes(const F& x) noexcept {
    const F u = x + 1.0f;
    const F c = x - (u - 1.0f);
    I e, shift;
    F f;
    split_exponent<F, I>(u, e, shift, f);
    // 2^-e; zero for e of 127 and 128, where c / u is far below the
    // result's last bit (a field below zero would make an infinity).
    I scale = 0x3F800000 - shift;
    scale = scale & ~(scale >> 31);
    const F lost = c * bits_as<F>(scale);
    const F ef = __builtin_convertvector(e, F);
    const F result = ef * ln2_high + (f + ((log1p_beyond_linear(f + lost) + lost) + ef * ln2_low));
    return u == 1.0f ? x : result;
}

// sin and cos of x for |x| <= 8192: x = j pi/2 + r with pi/2 in three parts
// (the first two with few enough bits that j times them is exact), |r| <=
// pi/4, both series there, then the quadrant j mod 4 picks and signs them.
template <typename F, typename I>
VEYRA_LANES_INLINE void sincos_lanes(const F& x, F& sine, F& cosine) noexcept {
    constexpr float shifter = 12582912.0f;
    const F j = (x * 0.636619772367581343f + shifter) - shifter;
    const F r = ((x - j * 1.5703125f) - j * 4.837512969970703125e-4f) - j * 7.54978995489188216e-8f;
    const F z = r * r;
    const F s = ((z * -1.9515295891e-4f + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const F c = ((z * 2.443315711809948e-5f - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                z * 0.5f + 1.0f;
    const I q = __builtin_convertvector(j, I);
    const auto swap = (q & 1) != 0;
    const F sine_part = swap ? c : s;
    const F cosine_part = swap ? s : c;
    sine = (q & 2) != 0 ? -sine_part : sine_part;
    cosine = ((q + 1) & 2) != 0 ? -cosine_part : cosine_part;
}

enum class Function { exp, log, log1p };

template <Function function, typename F, typename I>
VEYRA_LANES_INLINE F evaluate(const F& x) noexcept {
    if constexpr (function == Function::exp) {
        return exp_lanes<F, I>(x);
    } else if constexpr (function == Function::log) {
        return log_lanes<F, I>(x);
    } else {
        return log1p_lanes<F, I>(x);
    }
}

// Hands the values to `use(k, n, v)` four at a time; a last 1..3 come
// padded with copies of the first, which lies in the domain, and `use`
// keeps only n lanes of what it makes.
template <typename Use>
VEYRA_LANES_INLINE void over_four(const float* x, std::size_t count, Use use) noexcept {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        F4 v;
        std::memcpy(&v, x + k, sizeof v);
        use(k, std::size_t{4}, v);
    }
    if (k < count) {
        float padded[4] = {x[k], x[k], x[k], x[k]};
        std::memcpy(padded, x + k, (count - k) * sizeof(float));
        F4 v;
        std::memcpy(&v, padded, sizeof v);
        use(k, count - k, v);
    }
}

// The first n lanes of r to out.
VEYRA_LANES_INLINE void put(float* out, std::size_t n, const F4& r) noexcept {
    float lanes[4];
    std::memcpy(lanes, &r, sizeof lanes);
    std::memcpy(out, lanes, n * sizeof(float));
}

template <Function function>
void run_four(const float* x, float* out, std::size_t count) noexcept {
    over_four(x, count, [out](std::size_t k, std::size_t n, const F4& v) noexcept {
        put(out + k, n, evaluate<function, F4, I4>(v));
    });
}

template <Function function>
__attribute__((target("avx2"))) void run_eight(const float* x, float* out,
                                               std::size_t count) noexcept {
    for (std::size_t k = 0; k + 8 <= count; k += 8) {
        F8 v;
        std::memcpy(&v, x + k, sizeof v);
        const F8 r = evaluate<function, F8, I8>(v);
        std::memcpy(out + k, &r, sizeof r);
    }
}

template <Function function>
void run_lanes(const float* x, float* out, std::size_t count) noexcept {
    const std::size_t eight = cpu::has_avx2() ? count - count % 8 : 0;
    if (eight != 0) {
        run_eight<function>(x, out, eight);
    }
    run_four<function>(x + eight, out + eight, count - eight);
}

void sincos_four(const float* x, float* sine, float* cosine, std::size_t count) noexcept {
    over_four(x, count, [sine, cosine](std::size_t k, std::size_t n, const F4& v) noexcept {
        F4 s, c;
        sincos_lanes<F4, I4>(v, s, c);
        put(sine + k, n, s);
        put(cosine + k, n, c);
    });
}

__attribute__((target("avx2"))) void sincos_eight(const float* x, float* sine, float* cosine,
                                                  std::size_t count) noexcept {
    for (std::size_t k = 0; k + 8 <= count; k += 8) {
        F8 v;
        std::memcpy(&v, x + k, sizeof v);
        F8 s, c;
        sincos_lanes<F8, I8>(v, s, c);
        std::memcpy(sine + k, &s, sizeof s);
        std::memcpy(cosine + k, &c, sizeof c);
    }
}

#undef VEYRA_LANES_INLINE

// Runs of this many values take the lanes when all of them lie in the
// domain, and the library otherwise, so a few zeros cost a few short runs.
constexpr std::size_t run_length = 64;

bool in_domain(const float* x, std::size_t count, float low, float high) noexcept {
    // Bitwise, so that the check runs in vector lanes too (NaN fails).
    int inside = 1;
    for (std::size_t k = 0; k < count; ++k) {
        inside &= static_cast<int>(x[k] >= low) & static_cast<int>(x[k] <= high);
    }
    return inside != 0;
}

template <Function function, typename Scalar>
void runs(std::span<const float> x, std::span<float> out, float low, float high,
          Scalar scalar) noexcept {
    const std::size_t n = out.size();
    for (std::size_t start = 0; start < n; start += run_length) {
        const std::size_t count = std::min(run_length, n - start);
        const float* in = x.data() + start;
        if (in_domain(in, count, low, high)) {
            run_lanes<function>(in, out.data() + start, count);
        } else {
            for (std::size_t k = start; k < start + count; ++k) {
                out[k] = scalar(x[k]);
            }
        }
    }
}

}  // namespace

void exp_array_float(std::span<const float> x, std::span<float> out) noexcept {
    runs<Function::exp>(x, out, -87.0f, 88.0f, [](float v) noexcept { return std::exp(v); });
}

void log_array_float(std::span<const float> x, std::span<float> out) noexcept {
    runs<Function::log>(x, out, std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::max(),
                        [](float v) noexcept { return std::log(v); });
}

void log1p_array_float(std::span<const float> x, std::span<float> out) noexcept {
    runs<Function::log1p>(x, out, 0.0f, std::numeric_limits<float>::max(),
                          [](float v) noexcept { return std::log1p(v); });
}

}  // namespace veyra::spectral::math

namespace veyra::spectral::math {

void sincos_array_float(std::span<const float> x, std::span<float> sine,
                        std::span<float> cosine) noexcept {
    const std::size_t n = x.size();
    for (std::size_t start = 0; start < n; start += run_length) {
        const std::size_t count = std::min(run_length, n - start);
        const float* in = x.data() + start;
        if (in_domain(in, count, -8192.0f, 8192.0f)) {
            const std::size_t eight = cpu::has_avx2() ? count - count % 8 : 0;
            if (eight != 0) {
                sincos_eight(in, sine.data() + start, cosine.data() + start, eight);
            }
            sincos_four(in + eight, sine.data() + start + eight, cosine.data() + start + eight,
                        count - eight);
        } else {
            for (std::size_t k = start; k < start + count; ++k) {
                const float v = x[k];
                sine[k] = std::sin(v);
                cosine[k] = std::cos(v);
            }
        }
    }
}

}  // namespace veyra::spectral::math
