#include "spectral/transforms/fused_multiply_add.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace veyra::spectral::fused {
namespace {

std::vector<float> random_values(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    return x;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Lengths around the vector widths, so the tails of every loop are met. The
// results must be the bits of std::fma, element by element, which a plain
// multiply and add would miss on these random operands.
TEST(FusedMultiplyAdd, LoopsGiveTheBitsOfStdFma) {
    for (std::size_t n : {0u, 1u, 3u, 7u, 8u, 9u, 17u, 1000u}) {
        SCOPED_TRACE(n);
        const std::vector<float> x = random_values(n, 1);
        const std::vector<float> y = random_values(n, 2);
        const std::vector<float> z = random_values(n, 3);

        std::vector<float> expected(n);
        for (std::size_t k = 0; k < n; ++k) expected[k] = std::fma(0.3f, x[k], 0.7f * y[k]);
        std::vector<float> out(n);
        scale_add(0.3f, x, 0.7f, y, out);
        EXPECT_TRUE(same_bits(out, expected));
        std::vector<float> in_place = y;
        scale_add(0.3f, x, 0.7f, in_place, in_place);
        EXPECT_TRUE(same_bits(in_place, expected));

        std::vector<float> state = z;
        for (std::size_t k = 0; k < n; ++k) expected[k] = std::fma(x[k], y[k], z[k]);
        fused::accumulate(x, y, state);
        EXPECT_TRUE(same_bits(state, expected));

        for (const float* window : {static_cast<const float*>(nullptr), y.data()}) {
            std::vector<float> ring = z;
            for (std::size_t k = 0; k < n; ++k) {
                expected[k] = std::fma(1.5f, window != nullptr ? x[k] * y[k] : x[k], z[k]);
            }
            EXPECT_EQ(add_while_finite(1.5f, x.data(), window, ring.data(), n), n);
            EXPECT_TRUE(same_bits(ring, expected));
        }
    }
}

TEST(FusedMultiplyAdd, AddStopsBeforeTheFirstNonFiniteSum) {
    const std::vector<float> x{1.0f, 2.0f, 3e38f, 4.0f};
    std::vector<float> ring{1.0f, 1.0f, 3e38f, 1.0f};
    EXPECT_EQ(add_while_finite(1.0f, x.data(), nullptr, ring.data(), x.size()), 2u);
    EXPECT_EQ(ring, (std::vector<float>{2.0f, 3.0f, 3e38f, 1.0f}));

    // Longer runs go through in vectors; the stop must still fall exactly
    // before the first bad sum wherever it lies in a vector, and nothing
    // after it may change.
    for (const std::size_t bad : {std::size_t{0}, std::size_t{7}, std::size_t{8},
                                   std::size_t{13}, std::size_t{38}}) {
        for (const bool windowed : {false, true}) {
            const std::size_t n = 39;
            std::vector<float> input(n, 0.5f);
            std::vector<float> window(n, 2.0f);
            std::vector<float> row(n, 1.0f);
            input[bad] = std::numeric_limits<float>::infinity();
            EXPECT_EQ(add_while_finite(1.0f, input.data(), windowed ? window.data() : nullptr,
                                       row.data(), n),
                      bad);
            for (std::size_t k = 0; k < n; ++k) {
                EXPECT_EQ(row[k], k < bad ? (windowed ? 2.0f : 1.5f) : 1.0f)
                    << "bad " << bad << " at " << k;
            }
        }
    }
}

}  // namespace
}  // namespace veyra::spectral::fused
