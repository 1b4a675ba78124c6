#include "spectral/engine/chunked_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "spectral/transforms/cpu_features.h"
#include "spectral/transforms/float4.h"
#include "spectral/transforms/float8.h"

// The row vectors never cross a call boundary (every helper that takes one
// is inlined into the function that runs the loops), so GCC's note that
// passing them without AVX follows another ABI is moot here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace veyra::kest::frame {
namespace {

#define VEYRA_ALWAYS_INLINE inline __attribute__((always_inline))

constexpr std::size_t K = ChunkedSmoothing::chunks;

// One row holds the same bin of every chunk: four SSE vectors on the
// baseline, two AVX ones where the processor has them. The arithmetic (a
// multiply, a multiply and a subtraction per step, never fused) is the same
// either way.
template <int Width>
struct Lanes;
// `Unaligned` reads and writes a vector anywhere in a float array without
// taking the address of the register value, which would keep the recursion
// state in memory.
template <>
struct Lanes<4> {
    using Vector = float __attribute__((vector_size(16)));
    using Unaligned = float __attribute__((vector_size(16), aligned(4), may_alias));
};
template <>
struct Lanes<8> {
    using Vector = float __attribute__((vector_size(32)));
    using Unaligned = float __attribute__((vector_size(32), aligned(4), may_alias));
};

// Pole products below this carry nothing a float result could show, and
// flushing them keeps subnormal operands out of the loops.
constexpr float kReachFloor = 1e-30f;

// clang keeps a vector's full alignment even on the under-aligned type, so
// there (the fuzz build) the bytes are copied instead.
template <typename V>
VEYRA_ALWAYS_INLINE V load(const float* p) noexcept {
#if defined(__clang__)
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
#else
    using U = typename Lanes<sizeof(V) / sizeof(float)>::Unaligned;
    return *reinterpret_cast<const U*>(p);
#endif
}

template <typename V>
VEYRA_ALWAYS_INLINE void store(float* p, V r) noexcept {
#if defined(__clang__)
    std::memcpy(p, &r, sizeof r);
#else
    using U = typename Lanes<sizeof(V) / sizeof(float)>::Unaligned;
    *reinterpret_cast<U*>(p) = r;
#endif
}

struct Coefficients {
    const float* forward_gain;
    const float* forward_feedback;
    const float* forward_reach;
    const float* backward_gain;
    const float* backward_feedback;
    const float* backward_reach;
};

template <std::size_t Lanes>
struct Vectors {
    const float* in[Lanes];
    float* out[Lanes];
    float* work[Lanes];
    float* spare[Lanes];
};

using Four = Lanes<4>::Vector;

// Rows to columns of a 4 x 4 block: the transforms' own transpose, which
// also builds with clang (the fuzz build).
VEYRA_ALWAYS_INLINE void transpose(Four& a, Four& b, Four& c, Four& d) noexcept {
    spectral::transforms::simd::transpose(a, b, c, d);
}

using Eight = Lanes<8>::Vector;

// The same within each half of an eight-lane vector: two 4 x 4 blocks at
// once, with no move across the halves.
VEYRA_ALWAYS_INLINE void transpose(Eight& a, Eight& b, Eight& c, Eight& d) noexcept {
    spectral::transforms::simd::transpose_halves8(a, b, c, d);
}

// Rows i to i + 3 of the Width chunks that start at chunk[0] and on, read
// straight from the bin order and turned in registers: r[s] is row i + s.
// The eight-lane form puts chunk c + 4 beside chunk c, so that the turn
// stays within the halves.
template <int Width>
VEYRA_ALWAYS_INLINE void quad_in(const float* const* chunk, std::size_t i,
                                 typename Lanes<Width>::Vector (&r)[4]) noexcept {
    for (std::size_t c = 0; c < 4; ++c) {
        if constexpr (Width == 8) {
            r[c] = __builtin_shufflevector(load<Four>(chunk[c] + i), load<Four>(chunk[c + 4] + i),
                                           0, 1, 2, 3, 4, 5, 6, 7);
        } else {
            r[c] = load<Four>(chunk[c] + i);
        }
    }
    transpose(r[0], r[1], r[2], r[3]);
}

// The way back: rows i to i + 3 in r, written to the bin order.
template <int Width>
VEYRA_ALWAYS_INLINE void quad_out(typename Lanes<Width>::Vector (&r)[4], float* const* chunk,
                                  std::size_t i) noexcept {
    transpose(r[0], r[1], r[2], r[3]);
    for (std::size_t c = 0; c < 4; ++c) {
        if constexpr (Width == 8) {
            store(chunk[c] + i, __builtin_shufflevector(r[c], r[c], 0, 1, 2, 3));
            store(chunk[c + 4] + i, __builtin_shufflevector(r[c], r[c], 4, 5, 6, 7));
        } else {
            store(chunk[c] + i, r[c]);
        }
    }
}

// Bins of chunk j that exist; only the last chunks are short or empty.
VEYRA_ALWAYS_INLINE std::size_t chunk_length(std::size_t j, std::size_t n,
                                             std::size_t rows) noexcept {
    const std::size_t start = j * rows;
    return start < n ? std::min(rows, n - start) : 0;
}

// work[i][j] = chunk[j][i] from row `from` on.
VEYRA_ALWAYS_INLINE void transpose_in(const float* const* chunk, float* work, std::size_t rows,
                                      std::size_t from) noexcept {
    for (std::size_t i = from; i < rows; ++i) {
        for (std::size_t j = 0; j < K; ++j) {
            work[i * K + j] = chunk[j][i];
        }
    }
}

// chunk[j][i] = work[i][j] + reach[i][j] * carry[j] from row `from` on.
VEYRA_ALWAYS_INLINE void transpose_out(const float* work, const float* reach, const float* carry,
                                       float* const* chunk, std::size_t rows,
                                       std::size_t from) noexcept {
    for (std::size_t i = from; i < rows; ++i) {
        for (std::size_t j = 0; j < K; ++j) {
            chunk[j][i] = work[i * K + j] + reach[i * K + j] * carry[j];
        }
    }
}

// What `transpose_out` would write, kept in the transposed layout from row
// `from` on: work += reach * carry for the bins that exist, zero past the
// last bin (as `transpose_in` leaves it), so that a second run can start
// right away.
VEYRA_ALWAYS_INLINE void carry_in_place(float* work, const float* reach, const float* carry,
                                        std::size_t n, std::size_t rows,
                                        std::size_t from) noexcept {
    const Four c0 = load<Four>(carry);
    const Four c1 = load<Four>(carry + 4);
    const Four c2 = load<Four>(carry + 8);
    const Four c3 = load<Four>(carry + 12);
    for (std::size_t i = from; i < rows; ++i) {
        float* w = work + i * K;
        const float* r = reach + i * K;
        store(w, load<Four>(w) + load<Four>(r) * c0);
        store(w + 4, load<Four>(w + 4) + load<Four>(r + 4) * c1);
        store(w + 8, load<Four>(w + 8) + load<Four>(r + 8) * c2);
        store(w + 12, load<Four>(w + 12) + load<Four>(r + 12) * c3);
    }
    for (std::size_t k = n; k < rows * K; ++k) {
        work[(k % rows) * K + k / rows] = 0.0f;
    }
}

template <int Width, std::size_t Lanes>
VEYRA_ALWAYS_INLINE void smooth_body(const Coefficients& t, std::size_t n, std::size_t rows,
                                     const Vectors<Lanes>& v, int runs) noexcept {
    using V = typename ::veyra::kest::frame::Lanes<Width>::Vector;
    constexpr std::size_t P = K / Width;

    // The chunks from the first short one on are read from and written to
    // a zero-padded copy, so that every chunk has all rows. Rows four at a
    // time are read from the input in the first forward step and written to
    // the output in the last fix-up, turned in registers; the last few go
    // through the work rows. Nothing is written to the output before the
    // last fix-up, so the output may be the input.
    const std::size_t full = chunk_length(K - 1, n, rows);
    const std::size_t turned = rows / 4 * 4;
    const std::size_t first_short = n / rows;
    const std::size_t spilled = n - first_short * rows;
    const float* source[Lanes][K];
    float* target[Lanes][K];
    float* work[Lanes];
    for (std::size_t l = 0; l < Lanes; ++l) {
        for (std::size_t j = 0; j < K; ++j) {
            source[l][j] =
                j < first_short ? v.in[l] + j * rows : v.spare[l] + (j - first_short) * rows;
            target[l][j] =
                j < first_short ? v.out[l] + j * rows : v.spare[l] + (j - first_short) * rows;
        }
        if (first_short < K) {
            std::copy(v.in[l] + first_short * rows, v.in[l] + n, v.spare[l]);
            std::fill(v.spare[l] + spilled, v.spare[l] + (K - first_short) * rows, 0.0f);
        }
        transpose_in(source[l], v.work[l], rows, turned);
        work[l] = v.work[l];
    }
    alignas(32) float carry[Lanes][K] = {};
    for (int run = 0; run < runs; ++run) {
        // A second run takes the fix-up of the first one's rows that every chunk
        // has in its first forward step; the rest are fixed up before.
        if (run > 0) {
            for (std::size_t l = 0; l < Lanes; ++l) {
                carry_in_place(v.work[l], t.backward_reach, carry[l], n, rows, full);
            }
        }
        const float* const forward_gain = t.forward_gain;
        const float* const forward_feedback = t.forward_feedback;
        const float* const forward_reach = t.forward_reach;
        const float* const backward_gain = t.backward_gain;
        const float* const backward_feedback = t.backward_feedback;

        // Forward, every chunk from zero.
        V z[Lanes][P];
#pragma GCC unroll 8
        for (std::size_t l = 0; l < Lanes; ++l) {
#pragma GCC unroll 8
            for (std::size_t q = 0; q < P; ++q) {
                z[l][q] = V{};
            }
        }
        std::size_t from = 0;
        if (run == 0) {
            for (; from < turned; from += 4) {
#pragma GCC unroll 8
                for (std::size_t q = 0; q < P; ++q) {
#pragma GCC unroll 8
                    for (std::size_t l = 0; l < Lanes; ++l) {
                        V r[4];
                        quad_in<Width>(source[l] + q * Width, from, r);
#pragma GCC unroll 4
                        for (std::size_t s = 0; s < 4; ++s) {
                            const std::size_t at = (from + s) * K + q * Width;
                            const V g = load<V>(forward_gain + at);
                            const V f = load<V>(forward_feedback + at);
                            z[l][q] = g * r[s] - f * z[l][q];
                            store(work[l] + at, z[l][q]);
                        }
                    }
                }
            }
        } else {
            V d[Lanes][P];
#pragma GCC unroll 8
            for (std::size_t l = 0; l < Lanes; ++l) {
#pragma GCC unroll 8
                for (std::size_t q = 0; q < P; ++q) {
                    d[l][q] = load<V>(carry[l] + q * Width);
                }
            }
            for (; from < full; ++from) {
#pragma GCC unroll 8
                for (std::size_t q = 0; q < P; ++q) {
                    const std::size_t at = from * K + q * Width;
                    const V g = load<V>(forward_gain + at);
                    const V f = load<V>(forward_feedback + at);
                    const V p = load<V>(t.backward_reach + at);
#pragma GCC unroll 8
                    for (std::size_t l = 0; l < Lanes; ++l) {
                        const V y = load<V>(work[l] + at) + p * d[l][q];
                        z[l][q] = g * y - f * z[l][q];
                        store(work[l] + at, z[l][q]);
                    }
                }
            }
        }
        for (std::size_t i = from; i < rows; ++i) {
#pragma GCC unroll 8
            for (std::size_t q = 0; q < P; ++q) {
                const std::size_t at = i * K + q * Width;
                const V g = load<V>(forward_gain + at);
                const V f = load<V>(forward_feedback + at);
#pragma GCC unroll 8
                for (std::size_t l = 0; l < Lanes; ++l) {
                    z[l][q] = g * load<V>(work[l] + at) - f * z[l][q];
                    store(work[l] + at, z[l][q]);
                }
            }
        }

        // The true value at each chunk's end, chunk by chunk, gives the next
        // chunk its carry.
        const std::size_t last = (rows - 1) * K;
        for (std::size_t l = 0; l < Lanes; ++l) {
            float c = 0.0f;
            carry[l][0] = 0.0f;
            for (std::size_t j = 1; j < K; ++j) {
                c = v.work[l][last + j - 1] + t.forward_reach[last + j - 1] * c;
                carry[l][j] = c;
            }
        }

        // Backward over the completed forward result, every chunk from zero.
        V c[Lanes][P];
#pragma GCC unroll 8
        for (std::size_t l = 0; l < Lanes; ++l) {
#pragma GCC unroll 8
            for (std::size_t q = 0; q < P; ++q) {
                c[l][q] = load<V>(carry[l] + q * Width);
                z[l][q] = V{};
            }
        }
        for (std::size_t i = rows; i-- > 0;) {
#pragma GCC unroll 8
            for (std::size_t q = 0; q < P; ++q) {
                const std::size_t at = i * K + q * Width;
                const V p = load<V>(forward_reach + at);
                const V g = load<V>(backward_gain + at);
                const V f = load<V>(backward_feedback + at);
#pragma GCC unroll 8
                for (std::size_t l = 0; l < Lanes; ++l) {
                    const V y = load<V>(work[l] + at) + p * c[l][q];
                    z[l][q] = g * y - f * z[l][q];
                    store(work[l] + at, z[l][q]);
                }
            }
        }

        // Backward carries come from each chunk's first bin, last chunk first.
        for (std::size_t l = 0; l < Lanes; ++l) {
            float d = 0.0f;
            carry[l][K - 1] = 0.0f;
            for (std::size_t j = K - 1; j-- > 0;) {
                d = v.work[l][j + 1] + t.backward_reach[j + 1] * d;
                carry[l][j] = d;
            }
        }
    }

    // Lane by lane and one chunk group at a time: with long chunks the
    // group's starts share few cache sets, and writing more of them at once
    // evicts lines before they are full.
    for (std::size_t l = 0; l < Lanes; ++l) {
#pragma GCC unroll 8
        for (std::size_t q = 0; q < P; ++q) {
            const V d = load<V>(carry[l] + q * Width);
            for (std::size_t i = 0; i < turned; i += 4) {
                const std::size_t at = i * K + q * Width;
                V r[4];
#pragma GCC unroll 4
                for (std::size_t s = 0; s < 4; ++s) {
                    r[s] =
                        load<V>(work[l] + at + s * K) + load<V>(t.backward_reach + at + s * K) * d;
                }
                quad_out<Width>(r, target[l] + q * Width, i);
            }
        }
    }
    for (std::size_t l = 0; l < Lanes; ++l) {
        transpose_out(v.work[l], t.backward_reach, carry[l], target[l], rows, turned);
        if (first_short < K) {
            std::copy(v.spare[l], v.spare[l] + spilled, v.out[l] + first_short * rows);
        }
    }
}

__attribute__((target("avx2"))) void smooth_one_avx2(const Coefficients& t, std::size_t n,
                                                     std::size_t rows, const Vectors<1>& v,
                                                     int runs) noexcept {
    smooth_body<8, 1>(t, n, rows, v, runs);
}
void smooth_one_plain(const Coefficients& t, std::size_t n, std::size_t rows, const Vectors<1>& v,
                      int runs) noexcept {
    smooth_body<4, 1>(t, n, rows, v, runs);
}
__attribute__((target("avx2"))) void smooth_two_avx2(const Coefficients& t, std::size_t n,
                                                     std::size_t rows, const Vectors<2>& v,
                                                     int runs) noexcept {
    smooth_body<8, 2>(t, n, rows, v, runs);
}
void smooth_two_plain(const Coefficients& t, std::size_t n, std::size_t rows, const Vectors<2>& v,
                      int runs) noexcept {
    smooth_body<4, 2>(t, n, rows, v, runs);
}

#undef VEYRA_ALWAYS_INLINE

}  // namespace

void ChunkedSmoothing::prepare(std::size_t bins) {
    const std::size_t rows = (bins + K - 1) / K;
    std::vector<SpatialCoefficient> kept(bins);
    std::vector<float> forward_gain(rows * K);
    std::vector<float> forward_feedback(rows * K);
    std::vector<float> forward_reach(rows * K);
    std::vector<float> backward_gain(rows * K);
    std::vector<float> backward_feedback(rows * K);
    std::vector<float> backward_reach(rows * K);
    std::vector<float> work0(rows * K);
    std::vector<float> work1(rows * K);
    // The chunks from the first short one on, zero-padded.
    const std::size_t spare_size = bins > 0 ? rows * K - bins / rows * rows : 0;
    std::vector<float> spare0(spare_size);
    std::vector<float> spare1(spare_size);

    bins_ = bins;
    rows_ = rows;
    built_ = false;
    kept_ = std::move(kept);
    forward_gain_ = std::move(forward_gain);
    forward_feedback_ = std::move(forward_feedback);
    forward_reach_ = std::move(forward_reach);
    backward_gain_ = std::move(backward_gain);
    backward_feedback_ = std::move(backward_feedback);
    backward_reach_ = std::move(backward_reach);
    work0_ = std::move(work0);
    work1_ = std::move(work1);
    spare0_ = std::move(spare0);
    spare1_ = std::move(spare1);
}

bool ChunkedSmoothing::refresh(std::span<const SpatialCoefficient> table) noexcept {
    if (table.size() != bins_ || (bins_ > 0 && table.data() == nullptr)) {
        return false;
    }
    if (built_ &&
        std::memcmp(table.data(), kept_.data(), bins_ * sizeof(SpatialCoefficient)) == 0) {
        return true;
    }
    std::copy(table.begin(), table.end(), kept_.begin());
    build();
    built_ = true;
    return true;
}

void ChunkedSmoothing::build() noexcept {
    const std::size_t n = bins_;
    for (std::size_t j = 0; j < K; ++j) {
        float forward = 1.0f;
        for (std::size_t i = 0; i < rows_; ++i) {
            const std::size_t k = j * rows_ + i;
            const std::size_t at = i * K + j;
            // Past the last bin the forward run passes its value on unchanged
            // (gain 0, feedback -1), so a chunk's end carries its last bin.
            const SpatialCoefficient s = k < n ? kept_[k] : SpatialCoefficient{0.0f, -1.0f};
            forward_gain_[at] = s.gain;
            forward_feedback_[at] = s.feedback;
            forward = forward * -s.feedback;
            forward = std::fabs(forward) >= kReachFloor ? forward : 0.0f;
            forward_reach_[at] = forward;

            // The backward run starts from the last bin's forward value: the
            // pair (1, 0) there; past it nothing.
            SpatialCoefficient b{0.0f, 0.0f};
            if (k + 1 < n) {
                b = kept_[k];
            } else if (k + 1 == n) {
                b = SpatialCoefficient{1.0f, 0.0f};
            }
            backward_gain_[at] = b.gain;
            backward_feedback_[at] = b.feedback;
        }
        float backward = 1.0f;
        for (std::size_t i = rows_; i-- > 0;) {
            const std::size_t at = i * K + j;
            backward = backward * -backward_feedback_[at];
            backward = std::fabs(backward) >= kReachFloor ? backward : 0.0f;
            backward_reach_[at] = backward;
        }
    }
}

void ChunkedSmoothing::run(std::span<const float> in, std::span<float> out, int runs) noexcept {
    if (bins_ == 0) {
        return;
    }
    const Coefficients t{forward_gain_.data(),  forward_feedback_.data(),  forward_reach_.data(),
                         backward_gain_.data(), backward_feedback_.data(), backward_reach_.data()};
    const Vectors<1> v{{in.data()}, {out.data()}, {work0_.data()}, {spare0_.data()}};
    if (spectral::cpu::has_avx2()) {
        smooth_one_avx2(t, bins_, rows_, v, runs);
    } else {
        smooth_one_plain(t, bins_, rows_, v, runs);
    }
}

void ChunkedSmoothing::run_pair(std::span<const float> in0, std::span<float> out0,
                                std::span<const float> in1, std::span<float> out1,
                                int runs) noexcept {
    if (bins_ == 0) {
        return;
    }
    const Coefficients t{forward_gain_.data(),  forward_feedback_.data(),  forward_reach_.data(),
                         backward_gain_.data(), backward_feedback_.data(), backward_reach_.data()};
    const Vectors<2> v{{in0.data(), in1.data()},
                       {out0.data(), out1.data()},
                       {work0_.data(), work1_.data()},
                       {spare0_.data(), spare1_.data()}};
    if (spectral::cpu::has_avx2()) {
        smooth_two_avx2(t, bins_, rows_, v, runs);
    } else {
        smooth_two_plain(t, bins_, rows_, v, runs);
    }
}

}  // namespace veyra::kest::frame
