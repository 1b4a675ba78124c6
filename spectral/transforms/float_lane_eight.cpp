// Built with AVX2 and FMA enabled (see CMakeLists.txt), so this file holds
// nothing that baseline code could end up calling: only the eight-lane
// loops, their kernels private to this file.

#include "spectral/transforms/float_lane_paths.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "spectral/transforms/float_lane_kernels.h"

namespace veyra::spectral::math {
namespace {

using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));

struct Eight {
    using F = F8;
    using I = I8;
    static inline __attribute__((always_inline)) F mul_add(const F& a, const F& b,
                                                           const F& c) noexcept {
        return _mm256_fmadd_ps(a, b, c);
    }
};

// Hands the values to `use(k, n, v)` eight at a time; a last 1..7 come
// padded with copies of the first, which lies in the domain, and `use`
// keeps only n lanes of what it makes.
template <typename Use>
inline __attribute__((always_inline)) void over_eight(const float* x, std::size_t count,
                                                      Use use) noexcept {
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        F8 v;
        std::memcpy(&v, x + k, sizeof v);
        use(k, std::size_t{8}, v);
    }
    if (k < count) {
        float padded[8];
        for (float& p : padded) p = x[k];
        std::memcpy(padded, x + k, (count - k) * sizeof(float));
        F8 v;
        std::memcpy(&v, padded, sizeof v);
        use(k, count - k, v);
    }
}

// The first n lanes of r to out (n is a constant 8 in the loop body, where
// the store goes straight out).
inline __attribute__((always_inline)) void put(float* out, std::size_t n, const F8& r) noexcept {
    if (n == 8) {
        std::memcpy(out, &r, sizeof r);
        return;
    }
    float lanes[8];
    std::memcpy(lanes, &r, sizeof lanes);
    std::memcpy(out, lanes, n * sizeof(float));
}

template <Function function>
void run(const float* x, float* out, std::size_t count) noexcept {
    over_eight(x, count, [out](std::size_t k, std::size_t n, const F8& v) noexcept {
        put(out + k, n, evaluate<function, Eight>(v));
    });
}

}  // namespace

bool in_domain_eight(const float* x, std::size_t count, float low, float high) noexcept {
    return all_within<Eight>(x, count, low, high);
}

void exp_eight(const float* x, float* out, std::size_t count) noexcept {
    run<Function::exp>(x, out, count);
}

void log_eight(const float* x, float* out, std::size_t count) noexcept {
    run<Function::log>(x, out, count);
}

void log1p_eight(const float* x, float* out, std::size_t count) noexcept {
    run<Function::log1p>(x, out, count);
}

void sincos_eight(const float* x, float* sine, float* cosine, std::size_t count) noexcept {
    over_eight(x, count, [sine, cosine](std::size_t k, std::size_t n, const F8& v) noexcept {
        F8 s, c;
        sincos_lanes<Eight>(v, s, c);
        put(sine + k, n, s);
        put(cosine + k, n, c);
    });
}

}  // namespace veyra::spectral::math
