#include "spectral/transforms/log_arrays.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace veyra::spectral::logs {
namespace {

using Double2 = double __attribute__((vector_size(16)));
using Bits2 = std::int64_t __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

constexpr double ln2 = 0.69314718055994530942;
constexpr double sqrt2 = 1.41421356237309504880;
constexpr float largest = std::numeric_limits<float>::max();

Double2 load2(const float* p) noexcept {
    Float2 f;
    std::memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, Double2);
}

void store2(float* p, Double2 v) noexcept {
    const Float2 f = __builtin_convertvector(v, Float2);
    std::memcpy(p, &f, sizeof f);
}

// log(y) for positive, finite, normal doubles y = 2^e m:
//   m in [sqrt(1/2), sqrt(2)), f = m - 1 (exact), s = f / (2 + f),
//   log(m) = 2 atanh(s) = 2s + 2s (z/3 + z^2/5 + ... + z^8/17), z = s^2,
// where |s| <= 0.1716 keeps the first omitted term below 1e-14 of the
// result, far inside float rounding.
inline __attribute__((always_inline)) Double2 log2_lanes(Double2 y) noexcept {
    Bits2 bits;
    std::memcpy(&bits, &y, sizeof bits);
    const Bits2 exponent_bits = bits >> 52;
    const Bits2 mantissa_bits = (bits & Bits2{0x000FFFFFFFFFFFFF, 0x000FFFFFFFFFFFFF}) |
                                Bits2{0x3FF0000000000000, 0x3FF0000000000000};
    Double2 m;
    std::memcpy(&m, &mantissa_bits, sizeof m);
    // The biased exponent as a double without an int64 conversion: placed
    // in the mantissa of 2^52, it is read off exactly.
    const Bits2 magic_bits = exponent_bits | Bits2{0x4330000000000000, 0x4330000000000000};
    Double2 e;
    std::memcpy(&e, &magic_bits, sizeof e);
    e -= 4503599627370496.0 + 1023.0;

    const auto high = m > sqrt2;
    m = high ? m * 0.5 : m;
    e = high ? e + 1.0 : e;

    const Double2 f = m - 1.0;
    const Double2 s = f / (f + 2.0);
    const Double2 z = s * s;
    Double2 r = z * (1.0 / 17.0) + 1.0 / 15.0;
    r = r * z + 1.0 / 13.0;
    r = r * z + 1.0 / 11.0;
    r = r * z + 1.0 / 9.0;
    r = r * z + 1.0 / 7.0;
    r = r * z + 1.0 / 5.0;
    r = r * z + 1.0 / 3.0;
    r = r * z;
    const Double2 two_s = s + s;
    return e * ln2 + (two_s + two_s * r);
}

bool positive_finite(float v) noexcept { return v > 0.0f && v <= largest; }

}  // namespace

void log_array(std::span<const float> x, std::span<float> out) noexcept {
    const std::size_t n = out.size();
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        if (positive_finite(x[k]) && positive_finite(x[k + 1])) {
            store2(out.data() + k, log2_lanes(load2(x.data() + k)));
        } else {
            out[k] = std::log(x[k]);
            out[k + 1] = std::log(x[k + 1]);
        }
    }
    for (; k < n; ++k) {
        out[k] = std::log(x[k]);
    }
}

void log1p_array(std::span<const float> x, std::span<float> out) noexcept {
    const std::size_t n = out.size();
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        // The same path as log1p_float: 1 + x exact in double.
        const float a = x[k];
        const float b = x[k + 1];
        if (a >= 0x1p-29f && a <= largest && b >= 0x1p-29f && b <= largest) {
            store2(out.data() + k, log2_lanes(load2(x.data() + k) + 1.0));
        } else {
            out[k] = log1p_float(a);
            out[k + 1] = log1p_float(b);
        }
    }
    for (; k < n; ++k) {
        out[k] = log1p_float(x[k]);
    }
}

}  // namespace veyra::spectral::logs
