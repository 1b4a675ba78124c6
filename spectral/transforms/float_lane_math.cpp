#include "spectral/transforms/float_lane_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "spectral/transforms/cpu_features.h"
#include "spectral/transforms/float_lane_kernels.h"
#include "spectral/transforms/float_lane_paths.h"

namespace veyra::spectral::math {
namespace {

#define VEYRA_LANES_INLINE inline __attribute__((always_inline))

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

// The x86-64 baseline has no FMA: a multiply-add rounds twice.
struct Four {
    using F = F4;
    using I = I4;
    static VEYRA_LANES_INLINE F mul_add(const F& a, const F& b, const F& c) noexcept {
        return a * b + c;
    }
};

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
        put(out + k, n, evaluate<function, Four>(v));
    });
}

// The eight-lane code is built for AVX2 with FMA and runs only where the
// processor has both.
bool eight_lanes() noexcept { return cpu::has_avx2() && cpu::has_fma(); }

#undef VEYRA_LANES_INLINE

}  // namespace

bool in_domain_four(const float* x, std::size_t count, float low, float high) noexcept {
    return all_within<Four>(x, count, low, high);
}

void exp_four(const float* x, float* out, std::size_t count) noexcept {
    run_four<Function::exp>(x, out, count);
}

void log_four(const float* x, float* out, std::size_t count) noexcept {
    run_four<Function::log>(x, out, count);
}

void log1p_four(const float* x, float* out, std::size_t count) noexcept {
    run_four<Function::log1p>(x, out, count);
}

void sincos_four(const float* x, float* sine, float* cosine, std::size_t count) noexcept {
    over_four(x, count, [sine, cosine](std::size_t k, std::size_t n, const F4& v) noexcept {
        F4 s, c;
        sincos_lanes<Four>(v, s, c);
        put(sine + k, n, s);
        put(cosine + k, n, c);
    });
}

namespace {

template <Function function>
void run_lanes(const float* x, float* out, std::size_t count) noexcept {
    const bool eight = eight_lanes();
    if constexpr (function == Function::exp) {
        (eight ? exp_eight : exp_four)(x, out, count);
    } else if constexpr (function == Function::log) {
        (eight ? log_eight : log_four)(x, out, count);
    } else {
        (eight ? log1p_eight : log1p_four)(x, out, count);
    }
}

// Runs of this many values take the lanes when all of them lie in the
// domain, and the library otherwise, so a few zeros cost a few short runs.
constexpr std::size_t run_length = 64;

// The check runs in the lanes too, eight wide where they are.
bool in_domain(const float* x, std::size_t count, float low, float high) noexcept {
    return eight_lanes() ? in_domain_eight(x, count, low, high)
                         : in_domain_four(x, count, low, high);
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
            if (eight_lanes()) {
                sincos_eight(in, sine.data() + start, cosine.data() + start, count);
            } else {
                sincos_four(in, sine.data() + start, cosine.data() + start, count);
            }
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
