#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>

// Per-bin loops of the detector written so that the compiler runs them in
// vector lanes: no early exits, no pointers it has to assume overlap, and
// checks folded into integer reductions. Each gives the bits of the plain
// loop it replaces.
namespace veyra::kest::frame::loops {

// True when every value is >= 0 and finite (NaN fails both comparisons).
inline bool all_non_negative_finite(const float* x, std::size_t n) noexcept {
    constexpr float largest = std::numeric_limits<float>::max();
    unsigned bad = 0;
    for (std::size_t k = 0; k < n; ++k) {
        bad |= static_cast<unsigned>(!(x[k] >= 0.0f)) | static_cast<unsigned>(!(x[k] <= largest));
    }
    return bad == 0;
}

// The largest of n >= 1 values, none of them NaN. With no NaN the order of
// the comparisons cannot change the answer.
inline float largest_value(const float* x, std::size_t n) noexcept {
    using Four = float __attribute__((vector_size(16)));
    std::size_t k = 0;
    float m = x[0];
    if (n >= 8) {
        Four a;
        Four b;
        __builtin_memcpy(&a, x, sizeof a);
        __builtin_memcpy(&b, x + 4, sizeof b);
        for (k = 8; k + 8 <= n; k += 8) {
            Four u;
            Four v;
            __builtin_memcpy(&u, x + k, sizeof u);
            __builtin_memcpy(&v, x + k + 4, sizeof v);
            a = u > a ? u : a;
            b = v > b ? v : b;
        }
        a = b > a ? b : a;
        m = a[0];
        for (int i = 1; i < 4; ++i) {
            m = a[i] > m ? a[i] : m;
        }
    }
    for (; k < n; ++k) {
        m = x[k] > m ? x[k] : m;
    }
    return m;
}

// One averaging pass from x into z (n >= 2, no overlap): the forward two-tap
// mean y[k] = (x[k] + x[k+1]) / 2 (y[n-1] = x[n-1]) and the backward one
// z[k] = (y[k-1] + y[k]) / 2 (z[0] = y[0]) in a single sweep, each y formed
// exactly as the two-sweep form forms it.
inline void average_pass(const float* __restrict x, float* __restrict z, std::size_t n) noexcept {
    z[0] = (x[0] + x[1]) * 0.5f;
    for (std::size_t k = 1; k + 1 < n; ++k) {
        z[k] = ((x[k - 1] + x[k]) * 0.5f + (x[k] + x[k + 1]) * 0.5f) * 0.5f;
    }
    z[n - 1] = ((x[n - 2] + x[n - 1]) * 0.5f + x[n - 1]) * 0.5f;
}

// Two averaging passes from x into z (n >= 2, no overlap) with the bits of
// two `average_pass` calls, in one sweep: the first pass's values go to a
// small block on the stack (each block recomputes the one value on either
// side it shares with its neighbours, with the same arithmetic), so the
// array is read and written once instead of twice.
inline void average_two_passes(const float* __restrict x, float* __restrict z,
                               std::size_t n) noexcept {
    constexpr std::size_t block = 256;
    float y[block + 2];
    for (std::size_t start = 0; start < n; start += block) {
        const std::size_t end = std::min(n, start + block);
        // First-pass values at lo..hi-1 for the outputs start..end-1; the
        // value at j is kept in y[j - lo].
        const std::size_t lo = start == 0 ? 0 : start - 1;
        const std::size_t hi = std::min(n, end + 1);
        const std::size_t inner_lo = std::max<std::size_t>(lo, 1);
        const std::size_t inner_hi = std::min(hi, n - 1);
        for (std::size_t j = inner_lo; j < inner_hi; ++j) {
            y[j - lo] = ((x[j - 1] + x[j]) * 0.5f + (x[j] + x[j + 1]) * 0.5f) * 0.5f;
        }
        if (lo == 0) {
            y[0] = (x[0] + x[1]) * 0.5f;
        }
        if (hi == n) {
            y[n - 1 - lo] = ((x[n - 2] + x[n - 1]) * 0.5f + x[n - 1]) * 0.5f;
        }
        const std::size_t out_lo = std::max<std::size_t>(start, 1);
        const std::size_t out_hi = std::min(end, n - 1);
        for (std::size_t k = out_lo; k < out_hi; ++k) {
            const std::size_t i = k - lo;  // at least 1
            z[k] = ((y[i - 1] + y[i]) * 0.5f + (y[i] + y[i + 1]) * 0.5f) * 0.5f;
        }
        if (start == 0) {
            z[0] = (y[0] + y[1]) * 0.5f;
        }
        if (end == n) {
            z[n - 1] = ((y[n - 2 - lo] + y[n - 1 - lo]) * 0.5f + y[n - 1 - lo]) * 0.5f;
        }
    }
}

// The follower's step from the level x (clamped at 0 when `clamp`; hard
// mode has clamped it already) and the previous envelope (zero when
// `previous` is null): rise = max(d, 0), fall = min(d, 0) with
// d = x - previous, and next = previous, to which the two steps are then
// added.
inline void follower_steps(const float* __restrict x, const float* __restrict previous,
                           float* __restrict rise, float* __restrict fall, float* __restrict next,
                           std::size_t n, bool clamp) noexcept {
    if (previous == nullptr) {
        for (std::size_t k = 0; k < n; ++k) {
            const float v = clamp ? std::max(x[k], 0.0f) : x[k];
            rise[k] = std::max(v, 0.0f);
            fall[k] = std::min(v, 0.0f);
            next[k] = 0.0f;
        }
        return;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const float v = clamp ? std::max(x[k], 0.0f) : x[k];
        const float d = v - previous[k];
        rise[k] = std::max(d, 0.0f);
        fall[k] = std::min(d, 0.0f);
        next[k] = previous[k];
    }
}

// out[k] = u[k] * sensitivity[k] * correction[k].
inline void weigh(const float* __restrict u, const float* __restrict sensitivity,
                  const float* __restrict correction, float* __restrict out,
                  std::size_t n) noexcept {
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = u[k] * sensitivity[k] * correction[k];
    }
}

// out[k] = u[k] * profile[k]; true when any product exceeds `limit`.
inline bool product_beyond(const float* __restrict u, const float* __restrict profile,
                           float* __restrict out, std::size_t n, float limit) noexcept {
    unsigned beyond = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const float a = u[k] * profile[k];
        out[k] = a;
        beyond |= static_cast<unsigned>(a > limit);
    }
    return beyond != 0;
}

// x[k] = (x[k] - 1) * sensitivity[k] * correction[k].
inline void weigh_excess(const float* __restrict sensitivity, const float* __restrict correction,
                         float* __restrict x, std::size_t n) noexcept {
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = (x[k] - 1.0f) * sensitivity[k] * correction[k];
    }
}

inline void scale(float factor, float* x, std::size_t n) noexcept {
    for (std::size_t k = 0; k < n; ++k) {
        x[k] *= factor;
    }
}

}  // namespace veyra::kest::frame::loops
