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
