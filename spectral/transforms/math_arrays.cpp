#include "spectral/transforms/math_arrays.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "spectral/transforms/cpu_features.h"
#include "spectral/transforms/float4.h"

// The four-lane double vectors never cross a call boundary (the helpers that
// take them are always inlined into a function built for AVX2), so GCC's
// note that passing them without AVX follows another ABI is moot here.
// Templates are instantiated at the end of the file, so the setting stays on
// to the end.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace veyra::spectral::math {
namespace {

#define VEYRA_ALWAYS_INLINE inline __attribute__((always_inline))

// Lane types for two doubles (SSE2) and four (AVX2).
template <int Lanes>
struct LaneTypes;
template <>
struct LaneTypes<2> {
    using Double = double __attribute__((vector_size(16)));
    using Bits = std::uint64_t __attribute__((vector_size(16)));
    using Float = float __attribute__((vector_size(8)));
};
template <>
struct LaneTypes<4> {
    using Double = double __attribute__((vector_size(32)));
    using Bits = std::uint64_t __attribute__((vector_size(32)));
    using Float = float __attribute__((vector_size(16)));
};

constexpr float largest = std::numeric_limits<float>::max();

// log(y) for positive, finite, normal doubles y = 2^e m:
//   m in [sqrt(1/2), sqrt(2)), f = m - 1 (exact), s = f / (2 + f),
//   log(m) = 2 atanh(s) = 2s + 2s (z/3 + z^2/5 + ... + z^6/13), z = s^2,
// where |s| <= 0.1716 (z <= 0.0295) keeps the first omitted term, 2s z^7/15,
// below 2e-12 of the result: a thousand times inside float rounding, so the
// float result is the correctly rounded one except within 1e-4 ulp of a tie.
// The polynomial is split in two halves (in z and z^4) to shorten the chain
// of dependent operations.
template <typename D, typename B>
VEYRA_ALWAYS_INLINE D log_lanes(const D& y) noexcept {
    B bits;
    std::memcpy(&bits, &y, sizeof bits);
    const B mantissa_bits = (bits & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000;
    D m;
    std::memcpy(&m, &mantissa_bits, sizeof m);
    // The biased exponent as a double without an int64 conversion: placed
    // in the mantissa of 2^52, it is read off exactly.
    const B magic_bits = (bits >> 52) | 0x4330000000000000;
    D e;
    std::memcpy(&e, &magic_bits, sizeof e);
    e -= 4503599627370496.0 + 1023.0;

    const auto high = m > 1.41421356237309504880;
    m = high ? m * 0.5 : m;
    e = high ? e + 1.0 : e;

    const D f = m - 1.0;
    const D s = f / (f + 2.0);
    const D z = s * s;
    const D z2 = z * z;
    const D z4 = z2 * z2;
    const D low = (z * (1.0 / 3.0) + z2 * (1.0 / 5.0)) + z2 * (z * (1.0 / 7.0) + z2 * (1.0 / 9.0));
    const D high_terms = z * (1.0 / 11.0) + z2 * (1.0 / 13.0);
    const D r = low + z4 * high_terms;
    const D two_s = s + s;
    return e * 0.69314718055994530942 + (two_s + two_s * r);
}

// exp(x) for |x| <= 700 = 2^k e^r, k the integer nearest x/ln2 and
// r = x - k ln2 in [-ln2/2, ln2/2] (ln2 split in two so that k ln2_hi is
// exact); e^r by its Taylor series to r^9, whose first omitted term,
// r^10/10!, stays below 1e-11 of the result: far inside float rounding;
// 2^k built directly in the exponent bits.
template <typename D, typename B>
VEYRA_ALWAYS_INLINE D exp_lanes(const D& x) noexcept {
    constexpr double shifter = 0x1.8p52;  // adding it rounds to an integer, kept in the low bits
    const D t = x * 1.44269504088896340736 + shifter;
    const D k = t - shifter;
    const D r = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
    const D r2 = r * r;
    const D r4 = r2 * r2;
    const D r8 = r4 * r4;
    const D p01 = r + 1.0;
    const D p23 = r * (1.0 / 6.0) + 0.5;
    const D p45 = r * (1.0 / 120.0) + 1.0 / 24.0;
    const D p67 = r * (1.0 / 5040.0) + 1.0 / 720.0;
    const D p89 = r * (1.0 / 362880.0) + 1.0 / 40320.0;
    const D p03 = p01 + r2 * p23;
    const D p47 = p45 + r2 * p67;
    const D p = (p03 + r4 * p47) + r8 * p89;
    B t_bits;
    std::memcpy(&t_bits, &t, sizeof t_bits);
    const B scale_bits = (t_bits + 1023) << 52;
    D scale;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    return p * scale;
}

// out[k] = exp(x[k]) for whole lanes; count a multiple of Lanes.
template <int Lanes>
VEYRA_ALWAYS_INLINE void exp_run(const float* x, float* out, std::size_t count) noexcept {
    using T = LaneTypes<Lanes>;
    for (std::size_t k = 0; k < count; k += Lanes) {
        typename T::Float f;
        std::memcpy(&f, x + k, sizeof f);
        const typename T::Double y = __builtin_convertvector(f, typename T::Double);
        const typename T::Float result = __builtin_convertvector(
            (exp_lanes<typename T::Double, typename T::Bits>(y)), typename T::Float);
        std::memcpy(out + k, &result, sizeof result);
    }
}

// Below this, log1p(x) = x (1 - x/2 + ...) lies within half an ulp of x, so
// x is the correctly rounded answer (see log1p_float).
constexpr float log1p_linear_below = 0x1p-29f;

// out[k] = log(x[k] + offset) for whole lanes; count a multiple of Lanes.
// With PassSmall (log1p, offset 1), values below log1p_linear_below are
// their own result.
template <int Lanes, bool PassSmall = false>
VEYRA_ALWAYS_INLINE void log_run(const float* x, float* out, std::size_t count,
                                 double offset) noexcept {
    using T = LaneTypes<Lanes>;
    for (std::size_t k = 0; k < count; k += Lanes) {
        typename T::Float f;
        std::memcpy(&f, x + k, sizeof f);
        const typename T::Double y = __builtin_convertvector(f, typename T::Double) + offset;
        typename T::Float result = __builtin_convertvector(
            (log_lanes<typename T::Double, typename T::Bits>(y)), typename T::Float);
        if constexpr (PassSmall) {
            result = f < log1p_linear_below ? f : result;
        }
        std::memcpy(out + k, &result, sizeof result);
    }
}

void log1p_run_two(const float* x, float* out, std::size_t count) noexcept {
    log_run<2, true>(x, out, count, 1.0);
}

__attribute__((target("avx2"))) void log1p_run_four(const float* x, float* out,
                                                    std::size_t count) noexcept {
    log_run<4, true>(x, out, count, 1.0);
}

void log_run_two(const float* x, float* out, std::size_t count, double offset) noexcept {
    log_run<2>(x, out, count, offset);
}

__attribute__((target("avx2"))) void log_run_four(const float* x, float* out, std::size_t count,
                                                  double offset) noexcept {
    log_run<4>(x, out, count, offset);
}

void exp_run_two(const float* x, float* out, std::size_t count) noexcept {
    exp_run<2>(x, out, count);
}

// sqrt(re^2 + im^2) of interleaved pairs. Built without errno for the square
// root (see CMakeLists.txt), so the loop vectorizes.
VEYRA_ALWAYS_INLINE void hypot_run(const float* z, float* out, std::size_t count) noexcept {
    for (std::size_t k = 0; k < count; ++k) {
        const double re = z[2 * k];
        const double im = z[2 * k + 1];
        out[k] = static_cast<float>(std::sqrt(re * re + im * im));
    }
}

void hypot_run_two(const float* z, float* out, std::size_t count) noexcept {
    hypot_run(z, out, count);
}

__attribute__((target("avx2"))) void hypot_run_four(const float* z, float* out,
                                                    std::size_t count) noexcept {
    hypot_run(z, out, count);
}

// The float form: the same arithmetic in any lane width, so the results do
// not depend on the processor. False when a sum of squares left the range
// in which the float form is within rounding of hypot: above 2^120 it nears
// overflow, and a sum below 2^-120 (zero included) may hide squares that
// underflowed. Those runs are done again by `hypot_array`.
VEYRA_ALWAYS_INLINE bool magnitude_run(const float* z, float* out, std::size_t count) noexcept {
    std::int32_t ok = 1;
    for (std::size_t k = 0; k < count; ++k) {
        const float re = z[2 * k];
        const float im = z[2 * k + 1];
        const float sum = re * re + im * im;
        ok &= static_cast<std::int32_t>(sum >= 0x1p-120f) & static_cast<std::int32_t>(sum <= 0x1p120f);
        out[k] = std::sqrt(sum);
    }
    return ok != 0;
}

bool magnitude_run_four(const float* z, float* out, std::size_t count) noexcept {
    return magnitude_run(z, out, count);
}

__attribute__((target("avx2"))) bool magnitude_run_eight(const float* z, float* out,
                                                         std::size_t count) noexcept {
    return magnitude_run(z, out, count);
}

__attribute__((target("avx2"))) void exp_run_four(const float* x, float* out,
                                                  std::size_t count) noexcept {
    exp_run<4>(x, out, count);
}

#undef VEYRA_ALWAYS_INLINE

// The lanes run the same operations in either width, so the results do not
// depend on the processor. A last odd value goes through the two-lane code
// with a harmless partner.
template <typename Two, typename Four>
void run_any(const float* x, float* out, std::size_t count, Two two_lanes,
             Four four_lanes) noexcept {
    const std::size_t four = cpu::has_avx2() ? count - count % 4 : 0;
    if (four != 0) {
        four_lanes(x, out, four);
    }
    const std::size_t two = four + (count - four) / 2 * 2;
    two_lanes(x + four, out + four, two - four);
    if (two < count) {
        const float single[2] = {x[two], 1.0f};
        float result[2];
        two_lanes(single, result, 2);
        out[two] = result[0];
    }
}

void log_run_any(const float* x, float* out, std::size_t count, double offset) noexcept {
    run_any(
        x, out, count,
        [offset](const float* a, float* b, std::size_t n) noexcept {
            log_run_two(a, b, n, offset);
        },
        [offset](const float* a, float* b, std::size_t n) noexcept {
            log_run_four(a, b, n, offset);
        });
}

void log1p_run_any(const float* x, float* out, std::size_t count) noexcept {
    run_any(x, out, count, &log1p_run_two, &log1p_run_four);
}

void exp_run_any(const float* x, float* out, std::size_t count) noexcept {
    run_any(x, out, count, &exp_run_two, &exp_run_four);
}

// True when every value lies in [low, high] (NaN fails).
bool all_within(const float* x, std::size_t count, float low, float high) noexcept {
    const transforms::simd::Float4 lo = transforms::simd::splat(low);
    const transforms::simd::Float4 hi = transforms::simd::splat(high);
    transforms::simd::Mask4 inside{-1, -1, -1, -1};
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const transforms::simd::Float4 v = transforms::simd::load(x + k);
        inside &= (v >= lo) & (v <= hi);
    }
    bool ok = transforms::simd::all_lanes(inside);
    for (; k < count; ++k) {
        ok &= x[k] >= low && x[k] <= high;
    }
    return ok;
}

// Runs of this many values take the vector path when every value of the run
// is in its domain, and the scalar one otherwise, so a few zeros (a curve
// that is 0 at its ends) cost a few scalar runs, not the whole array.
constexpr std::size_t run_length = 64;

template <typename Vector, typename Scalar>
void runs(std::span<const float> x, std::span<float> out, float low, float high, Vector vector,
          Scalar scalar) noexcept {
    const std::size_t n = out.size();
    for (std::size_t start = 0; start < n; start += run_length) {
        const std::size_t count = std::min(run_length, n - start);
        if (all_within(x.data() + start, count, low, high)) {
            vector(x.data() + start, out.data() + start, count);
        } else {
            for (std::size_t k = start; k < start + count; ++k) {
                out[k] = scalar(x[k]);
            }
        }
    }
}

}  // namespace

void hypot_array(std::span<const std::complex<float>> z, std::span<float> out) noexcept {
    const std::size_t n = out.size();
    const float* pairs = reinterpret_cast<const float*>(z.data());
    const bool wide = cpu::has_avx2();
    for (std::size_t start = 0; start < n; start += run_length) {
        const std::size_t count = std::min(run_length, n - start);
        if (all_within(pairs + 2 * start, 2 * count, -largest, largest)) {
            (wide ? hypot_run_four : hypot_run_two)(pairs + 2 * start, out.data() + start, count);
        } else {
            for (std::size_t k = start; k < start + count; ++k) {
                out[k] = std::hypot(z[k].real(), z[k].imag());
            }
        }
    }
}

void magnitude_array(std::span<const std::complex<float>> z, std::span<float> out) noexcept {
    const std::size_t n = out.size();
    const float* pairs = reinterpret_cast<const float*>(z.data());
    const bool wide = cpu::has_avx2();
    for (std::size_t start = 0; start < n; start += run_length) {
        const std::size_t count = std::min(run_length, n - start);
        if (!(wide ? magnitude_run_eight : magnitude_run_four)(pairs + 2 * start,
                                                               out.data() + start, count)) {
            hypot_array(z.subspan(start, count), out.subspan(start, count));
        }
    }
}

void exp_array(std::span<const float> x, std::span<float> out) noexcept {
    runs(x, out, -700.0f, 700.0f, &exp_run_any, [](float v) noexcept { return std::exp(v); });
}

void log_array(std::span<const float> x, std::span<float> out) noexcept {
    // Every positive float, subnormals included, is a normal double.
    runs(
        x, out, std::numeric_limits<float>::denorm_min(), largest,
        [](const float* a, float* b, std::size_t n) noexcept { log_run_any(a, b, n, 0.0); },
        [](float v) noexcept { return std::log(v); });
}

void log1p_array(std::span<const float> x, std::span<float> out) noexcept {
    // The same results as log1p_float: 1 + x is exact in double from 2^-29
    // on, and below that x itself is the answer, so runs with zeros or tiny
    // values (silent bins) stay on the vector path; -0 passes through as -0.
    // Only negative arguments take the library's log1p.
    runs(x, out, 0.0f, largest, &log1p_run_any, [](float v) noexcept { return log1p_float(v); });
}

}  // namespace veyra::spectral::math
