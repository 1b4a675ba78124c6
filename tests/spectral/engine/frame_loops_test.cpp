/*
 * Checks the averaging, peak and range loops bit for bit or value for value. The averaging pass is
 * compared with a plain two-sweep version kept here, and the combined two-pass loop is compared
 * with two calls of the single pass, so the second test rests on the first. Random inputs come
 * from fixed seeds, which makes a failure repeatable.
 */
#include "spectral/engine/frame_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace veyra::kest::frame {
namespace {

// The two-sweep averaging pass, in place, as the detector first ran it.
void two_sweep_pass(std::vector<float>& x) {
    // Needs at least one element, since n - 1 wraps at zero. For {0, 4, 8} the first sweep gives y
    // = {2, 6, 8} and the second gives {2, 4, 7}.
    const std::size_t n = x.size();
    std::vector<float> y(n);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        y[k] = (x[k] + x[k + 1]) * 0.5f;
    }
    y[n - 1] = x[n - 1];
    x[0] = y[0];
    for (std::size_t k = 1; k < n; ++k) {
        x[k] = (y[k - 1] + y[k]) * 0.5f;
    }
}

TEST(FrameLoops, OneSweepAveragingHasTheBitsOfTheTwoSweepForm) {
    std::mt19937 rng(11);
    // Neighbours can differ by many powers of two, so their sums round, and a changed order of
    // additions shows up in the bits.
    std::uniform_real_distribution<float> exponent(-30.0f, 30.0f);
    for (std::size_t n : {2u, 3u, 4u, 5u, 8u, 9u, 17u, 2049u}) {
        std::vector<float> x(n);
        for (float& v : x) {
            v = std::exp2(exponent(rng));
        }
        std::vector<float> expected = x;
        std::vector<float> got = x;
        std::vector<float> scratch(n);
        for (int pass = 0; pass < 8; ++pass) {
            two_sweep_pass(expected);
            loops::average_pass(got.data(), scratch.data(), n);
            // The pass writes into scratch; the swap makes that result the input of the next pass.
            got.swap(scratch);
            ASSERT_EQ(std::memcmp(got.data(), expected.data(), n * sizeof(float)), 0) << "n " << n << " pass " << pass;
        }
    }
}

// Around the block length, so blocks meet at every kind of edge.
TEST(FrameLoops, TwoPassesInOneSweepHaveTheBitsOfTwoSinglePasses) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> exponent(-30.0f, 30.0f);
    for (std::size_t n : {2u, 3u, 4u, 255u, 256u, 257u, 258u, 513u, 2049u}) {
        std::vector<float> x(n);
        for (float& v : x) {
            v = std::exp2(exponent(rng));
        }
        std::vector<float> middle(n);
        std::vector<float> expected(n);
        loops::average_pass(x.data(), middle.data(), n);
        loops::average_pass(middle.data(), expected.data(), n);
        std::vector<float> got(n);
        loops::average_two_passes(x.data(), got.data(), n);
        ASSERT_EQ(std::memcmp(got.data(), expected.data(), n * sizeof(float)), 0) << "n " << n;
    }
}

TEST(FrameLoops, PeakAndCheckSeeEveryBin) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t n : {1u, 7u, 8u, 9u, 16u, 17u, 100u}) {
        for (std::size_t at = 0; at < n; ++at) {
            std::vector<float> x(n, 1.0f);
            x[at] = 3.0f;
            EXPECT_EQ(loops::largest_value(x.data(), n), 3.0f) << n << " " << at;
            EXPECT_TRUE(loops::all_non_negative_finite(x.data(), n));
            // The second value is a negative subnormal, so even the tiniest value below zero has
            // to be refused.
            for (float bad : {-1.0f, -0.5e-40f, inf, nan}) {
                x[at] = bad;
                EXPECT_FALSE(loops::all_non_negative_finite(x.data(), n)) << n << " " << at;
            }
            // Negative zero equals zero and must pass, so looking at the sign bit alone would be
            // wrong.
            x[at] = -0.0f;
            EXPECT_TRUE(loops::all_non_negative_finite(x.data(), n));
        }
    }
}

}  // namespace
}  // namespace veyra::kest::frame
