#include "spectral/transforms/stockham_fft.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "spectral/transforms/cpu_features.h"
#include "spectral/transforms/float4.h"
#include "spectral/transforms/float8.h"

// The eight-lane vectors never cross a call boundary (every helper that
// takes or returns one is always inlined into a function built for AVX2), so
// GCC's note that passing them without AVX follows another ABI is moot here.
// Templates are instantiated at the end of the file, so the setting stays on
// to the end.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace veyra::spectral::transforms {
namespace {

using simd::Float4;
// Eight floats: one AVX register in the functions built for AVX2, a pair of
// SSE registers anywhere else. Only ever used inside always-inlined code.
using Float8 = float __attribute__((vector_size(32)));
using Mask8 = int __attribute__((vector_size(32)));

// Constant lane selection across two eight-lane vectors (indices 0..15).
#if defined(__clang__)
#define VEYRA_FLOAT8_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define VEYRA_FLOAT8_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, Mask8{__VA_ARGS__})
#endif

#define VEYRA_ALWAYS_INLINE inline __attribute__((always_inline))

template <typename T>
VEYRA_ALWAYS_INLINE T broadcast(float x) noexcept {
    return T{} + x;
}

template <typename T>
VEYRA_ALWAYS_INLINE T load_as(const float* p) noexcept {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
VEYRA_ALWAYS_INLINE void store_as(float* p, const T& v) noexcept {
    std::memcpy(p, &v, sizeof v);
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

    // By reference: an eight-lane vector passed by value draws an ABI note
    // from GCC in a file built for the baseline, though it is always inlined.
    VEYRA_ALWAYS_INLINE Radix4(const T& ar, const T& ai, const T& br, const T& bi, const T& cr,
                               const T& ci, const T& dr, const T& di, const T& w1r, const T& w1i,
                               const T& w2r, const T& w2i, const T& w3r, const T& w3i) noexcept {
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
VEYRA_ALWAYS_INLINE void radix4_strided(Buffers b, std::size_t m, std::size_t s,
                                        const float* tw) noexcept {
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
            const Radix4<T> r(
                load_as<T>(b.xr + a), load_as<T>(b.xi + a), load_as<T>(b.xr + a + quarter),
                load_as<T>(b.xi + a + quarter), load_as<T>(b.xr + a + 2 * quarter),
                load_as<T>(b.xi + a + 2 * quarter), load_as<T>(b.xr + a + 3 * quarter),
                load_as<T>(b.xi + a + 3 * quarter), w1r, w1i, w2r, w2i, w3r, w3i);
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

// The same first stage eight butterflies at a time (m a multiple of eight).
// Each 128-bit half is transposed on its own, which leaves rows p, p+4 in one
// register; the halves are then regrouped so that all stores are contiguous.
VEYRA_ALWAYS_INLINE void transpose_halves(Float8& r0, Float8& r1, Float8& r2,
                                          Float8& r3) noexcept {
    Float8 u0 = r0, u1 = r1, u2 = r2, u3 = r3;
    simd::transpose_halves8(u0, u1, u2, u3);
    // Rows (p | p+4), (p+1 | p+5), (p+2 | p+6), (p+3 | p+7).
    r0 = VEYRA_FLOAT8_SHUFFLE(u0, u1, 0, 1, 2, 3, 8, 9, 10, 11);
    r1 = VEYRA_FLOAT8_SHUFFLE(u2, u3, 0, 1, 2, 3, 8, 9, 10, 11);
    r2 = VEYRA_FLOAT8_SHUFFLE(u0, u1, 4, 5, 6, 7, 12, 13, 14, 15);
    r3 = VEYRA_FLOAT8_SHUFFLE(u2, u3, 4, 5, 6, 7, 12, 13, 14, 15);
}

__attribute__((target("avx2"))) void radix4_first_eight(Buffers b, std::size_t m,
                                                        const float* tw) noexcept {
    for (std::size_t p = 0; p < m; p += 8) {
        const Radix4<Float8> r(
            load_as<Float8>(b.xr + p), load_as<Float8>(b.xi + p), load_as<Float8>(b.xr + p + m),
            load_as<Float8>(b.xi + p + m), load_as<Float8>(b.xr + p + 2 * m),
            load_as<Float8>(b.xi + p + 2 * m), load_as<Float8>(b.xr + p + 3 * m),
            load_as<Float8>(b.xi + p + 3 * m), load_as<Float8>(tw + p),
            load_as<Float8>(tw + m + p), load_as<Float8>(tw + 2 * m + p),
            load_as<Float8>(tw + 3 * m + p), load_as<Float8>(tw + 4 * m + p),
            load_as<Float8>(tw + 5 * m + p));
        Float8 r0 = r.y0r, r1 = r.y1r, r2 = r.y2r, r3 = r.y3r;
        Float8 i0 = r.y0i, i1 = r.y1i, i2 = r.y2i, i3 = r.y3i;
        transpose_halves(r0, r1, r2, r3);
        transpose_halves(i0, i1, i2, i3);
        float* yr = b.yr + 4 * p;
        float* yi = b.yi + 4 * p;
        store_as<Float8>(yr, r0);
        store_as<Float8>(yr + 8, r1);
        store_as<Float8>(yr + 16, r2);
        store_as<Float8>(yr + 24, r3);
        store_as<Float8>(yi, i0);
        store_as<Float8>(yi + 8, i1);
        store_as<Float8>(yi + 16, i2);
        store_as<Float8>(yi + 24, i3);
    }
}

// The second stage (stride 4). Its twiddles come from a table with every
// value written four times, so a plain load gives one butterfly's twiddle in
// each group of four lanes: the four-lane code handles one p per step, the
// eight-lane code two, whose outputs 16 floats apart are regrouped by halves.
VEYRA_ALWAYS_INLINE Radix4<Float4> radix4_second_at(Buffers b, std::size_t m, std::size_t p,
                                                    const float* twx) noexcept {
    const std::size_t a = 4 * p;
    const std::size_t quarter = 4 * m;
    return Radix4<Float4>(simd::load(b.xr + a), simd::load(b.xi + a),
                          simd::load(b.xr + a + quarter), simd::load(b.xi + a + quarter),
                          simd::load(b.xr + a + 2 * quarter), simd::load(b.xi + a + 2 * quarter),
                          simd::load(b.xr + a + 3 * quarter), simd::load(b.xi + a + 3 * quarter),
                          simd::load(twx + a), simd::load(twx + quarter + a),
                          simd::load(twx + 2 * quarter + a), simd::load(twx + 3 * quarter + a),
                          simd::load(twx + 4 * quarter + a), simd::load(twx + 5 * quarter + a));
}

void radix4_second_four(Buffers b, std::size_t m, const float* twx) noexcept {
    for (std::size_t p = 0; p < m; ++p) {
        const Radix4<Float4> r = radix4_second_at(b, m, p, twx);
        const std::size_t o = 16 * p;
        simd::store(b.yr + o, r.y0r);
        simd::store(b.yi + o, r.y0i);
        simd::store(b.yr + o + 4, r.y1r);
        simd::store(b.yi + o + 4, r.y1i);
        simd::store(b.yr + o + 8, r.y2r);
        simd::store(b.yi + o + 8, r.y2i);
        simd::store(b.yr + o + 12, r.y3r);
        simd::store(b.yi + o + 12, r.y3i);
    }
}

// m even.
__attribute__((target("avx2"))) void radix4_second_eight(Buffers b, std::size_t m,
                                                         const float* twx) noexcept {
    const std::size_t quarter = 4 * m;
    for (std::size_t p = 0; p < m; p += 2) {
        const std::size_t a = 4 * p;
        const Radix4<Float8> r(
            load_as<Float8>(b.xr + a), load_as<Float8>(b.xi + a),
            load_as<Float8>(b.xr + a + quarter), load_as<Float8>(b.xi + a + quarter),
            load_as<Float8>(b.xr + a + 2 * quarter), load_as<Float8>(b.xi + a + 2 * quarter),
            load_as<Float8>(b.xr + a + 3 * quarter), load_as<Float8>(b.xi + a + 3 * quarter),
            load_as<Float8>(twx + a), load_as<Float8>(twx + quarter + a),
            load_as<Float8>(twx + 2 * quarter + a), load_as<Float8>(twx + 3 * quarter + a),
            load_as<Float8>(twx + 4 * quarter + a), load_as<Float8>(twx + 5 * quarter + a));
        float* yr = b.yr + 16 * p;
        float* yi = b.yi + 16 * p;
        store_as<Float8>(yr, VEYRA_FLOAT8_SHUFFLE(r.y0r, r.y1r, 0, 1, 2, 3, 8, 9, 10, 11));
        store_as<Float8>(yr + 8, VEYRA_FLOAT8_SHUFFLE(r.y2r, r.y3r, 0, 1, 2, 3, 8, 9, 10, 11));
        store_as<Float8>(yr + 16, VEYRA_FLOAT8_SHUFFLE(r.y0r, r.y1r, 4, 5, 6, 7, 12, 13, 14, 15));
        store_as<Float8>(yr + 24, VEYRA_FLOAT8_SHUFFLE(r.y2r, r.y3r, 4, 5, 6, 7, 12, 13, 14, 15));
        store_as<Float8>(yi, VEYRA_FLOAT8_SHUFFLE(r.y0i, r.y1i, 0, 1, 2, 3, 8, 9, 10, 11));
        store_as<Float8>(yi + 8, VEYRA_FLOAT8_SHUFFLE(r.y2i, r.y3i, 0, 1, 2, 3, 8, 9, 10, 11));
        store_as<Float8>(yi + 16, VEYRA_FLOAT8_SHUFFLE(r.y0i, r.y1i, 4, 5, 6, 7, 12, 13, 14, 15));
        store_as<Float8>(yi + 24, VEYRA_FLOAT8_SHUFFLE(r.y2i, r.y3i, 4, 5, 6, 7, 12, 13, 14, 15));
    }
}

// The closing stage of an odd power of two: length 2 at stride s = h/2, where
// the only twiddle is 1.
template <typename T>
VEYRA_ALWAYS_INLINE void radix2_last(Buffers b, std::size_t s) noexcept {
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

// Every instantiation that runs, as a plain function. The wide ones are built
// for AVX2 (without FMA, and the build does not contract a * b + c), so each
// element goes through the very operations of the four-lane code and the
// results are identical.
void radix4_scalar(Buffers b, std::size_t m, std::size_t s, const float* tw) noexcept {
    radix4_strided<float>(b, m, s, tw);
}
void radix4_four(Buffers b, std::size_t m, std::size_t s, const float* tw) noexcept {
    radix4_strided<Float4>(b, m, s, tw);
}
__attribute__((target("avx2"))) void radix4_eight(Buffers b, std::size_t m, std::size_t s,
                                                  const float* tw) noexcept {
    radix4_strided<Float8>(b, m, s, tw);
}
void radix2_scalar(Buffers b, std::size_t s) noexcept { radix2_last<float>(b, s); }
void radix2_four(Buffers b, std::size_t s) noexcept { radix2_last<Float4>(b, s); }
__attribute__((target("avx2"))) void radix2_eight(Buffers b, std::size_t s) noexcept {
    radix2_last<Float8>(b, s);
}

#undef VEYRA_FLOAT8_SHUFFLE
#undef VEYRA_ALWAYS_INLINE

}  // namespace

bool StockhamFft::wide_vectors_available() noexcept { return cpu::has_avx2(); }

void StockhamFft::use_wide_vectors(bool wide) noexcept { wide_ = wide && wide_vectors_available(); }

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
                const double theta =
                    -2.0 * std::numbers::pi * static_cast<double>(r * p) / static_cast<double>(len);
                rows[(2 * r - 2) * m + p] = static_cast<float>(std::cos(theta));
                rows[(2 * r - 1) * m + p] = static_cast<float>(std::sin(theta));
            }
        }
        twiddles.insert(twiddles.end(), rows.begin(), rows.end());
    }
    // The second stage's rows again, each value four times over.
    std::vector<float> second;
    if (h >= 16) {
        const std::size_t m = h / 16;
        const float* rows = twiddles.data() + 6 * (h / 4);
        second.resize(24 * m);
        for (std::size_t i = 0; i < 6 * m; ++i) {
            for (std::size_t c = 0; c < 4; ++c) {
                second[4 * i + c] = rows[i];
            }
        }
    }
    twiddles_.swap(twiddles);
    second_twiddles_.swap(second);
    size_ = h;
    wide_ = wide_vectors_available();
}

bool StockhamFft::forward(float* re, float* im, float* scratch_re,
                          float* scratch_im) const noexcept {
    const std::size_t h = size_;
    float* const pair_re[2] = {re, scratch_re};
    float* const pair_im[2] = {im, scratch_im};
    std::size_t current = 0;  // the pair that holds the data
    auto next = [&]() noexcept {
        return Buffers{pair_re[current], pair_im[current], pair_re[1 - current],
                       pair_im[1 - current]};
    };

    const float* tw = twiddles_.data();
    std::size_t s = 1;
    std::size_t len = h;
    for (; len >= 4; len /= 4) {
        const std::size_t m = len / 4;
        if (s == 1 && wide_ && m % 8 == 0) {
            radix4_first_eight(next(), m, tw);
        } else if (s == 1 && m % 4 == 0) {
            radix4_first(next(), m, tw);
        } else if (s == 4 && wide_ && m % 2 == 0) {
            radix4_second_eight(next(), m, second_twiddles_.data());
        } else if (s == 4) {
            radix4_second_four(next(), m, second_twiddles_.data());
        } else if (wide_ && s % 8 == 0) {
            radix4_eight(next(), m, s, tw);
        } else if (s % 4 == 0) {
            radix4_four(next(), m, s, tw);
        } else {
            radix4_scalar(next(), m, s, tw);
        }
        tw += 6 * m;
        s *= 4;
        current = 1 - current;
    }
    if (len == 2) {
        if (wide_ && s % 8 == 0) {
            radix2_eight(next(), s);
        } else if (s % 4 == 0) {
            radix2_four(next(), s);
        } else {
            radix2_scalar(next(), s);
        }
        current = 1 - current;
    }
    return current == 1;
}

}  // namespace veyra::spectral::transforms
