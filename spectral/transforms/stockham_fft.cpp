#include "spectral/transforms/stockham_fft.h"

#include <cmath>
#include <numbers>
#include <type_traits>

#include "spectral/transforms/float4.h"

namespace veyra::spectral::transforms {
namespace {

using simd::Float4;

template <typename T>
T broadcast(float x) noexcept {
    if constexpr (std::is_same_v<T, float>) {
        return x;
    } else {
        return simd::splat(x);
    }
}

template <typename T>
T load_as(const float* p) noexcept {
    if constexpr (std::is_same_v<T, float>) {
        return *p;
    } else {
        return simd::load(p);
    }
}

template <typename T>
void store_as(float* p, T v) noexcept {
    if constexpr (std::is_same_v<T, float>) {
        *p = v;
    } else {
        simd::store(p, v);
    }
}

// One radix-4 decimation-in-frequency butterfly on four inputs a, b, c, d
// taken m apart:
//   y0 = (a + c) + (b + d)
//   y1 = w1 ((a - c) - i (b - d))
//   y2 = w2 ((a + c) - (b + d))
//   y3 = w3 ((a - c) + i (b - d))
template <typename T>
struct Radix4 {
    T y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;

    Radix4(T ar, T ai, T br, T bi, T cr, T ci, T dr, T di, T w1r, T w1i, T w2r, T w2i, T w3r,
           T w3i) noexcept {
        const T apc_r = ar + cr;
        const T apc_i = ai + ci;
        const T amc_r = ar - cr;
        const T amc_i = ai - ci;
        const T bpd_r = br + dr;
        const T bpd_i = bi + di;
        const T bmd_r = br - dr;
        const T bmd_i = bi - di;
        y0r = apc_r + bpd_r;
        y0i = apc_i + bpd_i;
        const T t2r = apc_r - bpd_r;
        const T t2i = apc_i - bpd_i;
        const T t1r = amc_r + bmd_i;
        const T t1i = amc_i - bmd_r;
        const T t3r = amc_r - bmd_i;
        const T t3i = amc_i + bmd_r;
        y1r = w1r * t1r - w1i * t1i;
        y1i = w1r * t1i + w1i * t1r;
        y2r = w2r * t2r - w2i * t2i;
        y2i = w2r * t2i + w2i * t2r;
        y3r = w3r * t3r - w3i * t3i;
        y3i = w3r * t3i + w3i * t3r;
    }
};

struct Buffers {
    const float* xr;
    const float* xi;
    float* yr;
    float* yi;
};

// A stage of length 4m at stride s (s a multiple of the lane count of T):
// y[q + s(4p + r)] = butterfly r of x[q + s(p + t m)], t = 0..3.
template <typename T>
void radix4_strided(Buffers b, std::size_t m, std::size_t s, const float* tw) noexcept {
    constexpr std::size_t lanes = sizeof(T) / sizeof(float);
    for (std::size_t p = 0; p < m; ++p) {
        const T w1r = broadcast<T>(tw[p]);
        const T w1i = broadcast<T>(tw[m + p]);
        const T w2r = broadcast<T>(tw[2 * m + p]);
        const T w2i = broadcast<T>(tw[3 * m + p]);
        const T w3r = broadcast<T>(tw[4 * m + p]);
        const T w3i = broadcast<T>(tw[5 * m + p]);
        const std::size_t in = s * p;
        const std::size_t quarter = s * m;
        const std::size_t out = 4 * s * p;
        for (std::size_t q = 0; q < s; q += lanes) {
            const std::size_t a = in + q;
            const Radix4<T> r(load_as<T>(b.xr + a), load_as<T>(b.xi + a),
                              load_as<T>(b.xr + a + quarter), load_as<T>(b.xi + a + quarter),
                              load_as<T>(b.xr + a + 2 * quarter), load_as<T>(b.xi + a + 2 * quarter),
                              load_as<T>(b.xr + a + 3 * quarter), load_as<T>(b.xi + a + 3 * quarter),
                              w1r, w1i, w2r, w2i, w3r, w3i);
            const std::size_t o = out + q;
            store_as<T>(b.yr + o, r.y0r);
            store_as<T>(b.yi + o, r.y0i);
            store_as<T>(b.yr + o + s, r.y1r);
            store_as<T>(b.yi + o + s, r.y1i);
            store_as<T>(b.yr + o + 2 * s, r.y2r);
            store_as<T>(b.yi + o + 2 * s, r.y2i);
            store_as<T>(b.yr + o + 3 * s, r.y3r);
            store_as<T>(b.yi + o + 3 * s, r.y3i);
        }
    }
}

// The first stage (stride 1) with m a multiple of four: four neighbouring
// butterflies at once, their outputs transposed so that y[4p .. 4p+3] are
// written together.
void radix4_first(Buffers b, std::size_t m, const float* tw) noexcept {
    for (std::size_t p = 0; p < m; p += 4) {
        const Radix4<Float4> r(
            simd::load(b.xr + p), simd::load(b.xi + p), simd::load(b.xr + p + m),
            simd::load(b.xi + p + m), simd::load(b.xr + p + 2 * m), simd::load(b.xi + p + 2 * m),
            simd::load(b.xr + p + 3 * m), simd::load(b.xi + p + 3 * m), simd::load(tw + p),
            simd::load(tw + m + p), simd::load(tw + 2 * m + p), simd::load(tw + 3 * m + p),
            simd::load(tw + 4 * m + p), simd::load(tw + 5 * m + p));
        Float4 r0 = r.y0r, r1 = r.y1r, r2 = r.y2r, r3 = r.y3r;
        Float4 i0 = r.y0i, i1 = r.y1i, i2 = r.y2i, i3 = r.y3i;
        simd::transpose(r0, r1, r2, r3);
        simd::transpose(i0, i1, i2, i3);
        float* yr = b.yr + 4 * p;
        float* yi = b.yi + 4 * p;
        simd::store(yr, r0);
        simd::store(yr + 4, r1);
        simd::store(yr + 8, r2);
        simd::store(yr + 12, r3);
        simd::store(yi, i0);
        simd::store(yi + 4, i1);
        simd::store(yi + 8, i2);
        simd::store(yi + 12, i3);
    }
}

// The closing stage of an odd power of two: length 2 at stride s = h/2, where
// the only twiddle is 1.
template <typename T>
void radix2_last(Buffers b, std::size_t s) noexcept {
    constexpr std::size_t lanes = sizeof(T) / sizeof(float);
    for (std::size_t q = 0; q < s; q += lanes) {
        const T ar = load_as<T>(b.xr + q);
        const T ai = load_as<T>(b.xi + q);
        const T br = load_as<T>(b.xr + q + s);
        const T bi = load_as<T>(b.xi + q + s);
        store_as<T>(b.yr + q, ar + br);
        store_as<T>(b.yi + q, ai + bi);
        store_as<T>(b.yr + q + s, ar - br);
        store_as<T>(b.yi + q + s, ai - bi);
    }
}

}  // namespace

void StockhamFft::prepare(std::size_t h) {
    std::vector<float> twiddles;
    std::size_t count = 0;
    for (std::size_t len = h; len >= 4; len /= 4) {
        count += 6 * (len / 4);
    }
    twiddles.reserve(count);
    for (std::size_t len = h; len >= 4; len /= 4) {
        const std::size_t m = len / 4;
        std::vector<float> rows(6 * m);
        for (std::size_t r = 1; r <= 3; ++r) {
            for (std::size_t p = 0; p < m; ++p) {
                // Angles in double, narrowed once, so no error accumulates.
                const double theta = -2.0 * std::numbers::pi * static_cast<double>(r * p) /
                                     static_cast<double>(len);
                rows[(2 * r - 2) * m + p] = static_cast<float>(std::cos(theta));
                rows[(2 * r - 1) * m + p] = static_cast<float>(std::sin(theta));
            }
        }
        twiddles.insert(twiddles.end(), rows.begin(), rows.end());
    }
    twiddles_.swap(twiddles);
    size_ = h;
}

bool StockhamFft::forward(float* re, float* im, float* scratch_re, float* scratch_im) const noexcept {
    const std::size_t h = size_;
    float* const pair_re[2] = {re, scratch_re};
    float* const pair_im[2] = {im, scratch_im};
    std::size_t current = 0; // the pair that holds the data
    auto next = [&]() noexcept {
        return Buffers{pair_re[current], pair_im[current], pair_re[1 - current], pair_im[1 - current]};
    };

    const float* tw = twiddles_.data();
    std::size_t s = 1;
    std::size_t len = h;
    for (; len >= 4; len /= 4) {
        const std::size_t m = len / 4;
        if (s == 1 && m % 4 == 0) {
            radix4_first(next(), m, tw);
        } else if (s % 4 == 0) {
            radix4_strided<Float4>(next(), m, s, tw);
        } else {
            radix4_strided<float>(next(), m, s, tw);
        }
        tw += 6 * m;
        s *= 4;
        current = 1 - current;
    }
    if (len == 2) {
        if (s % 4 == 0) {
            radix2_last<Float4>(next(), s);
        } else {
            radix2_last<float>(next(), s);
        }
        current = 1 - current;
    }
    return current == 1;
}

}  // namespace veyra::spectral::transforms
