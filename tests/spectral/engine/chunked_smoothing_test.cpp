#include "spectral/engine/chunked_smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "spectral/engine/spatial_recursion.h"

namespace veyra::kest::frame {
namespace {

constexpr float eps = std::numeric_limits<float>::epsilon();

// Valid tables with the extremes mixed in: feedback 0 (a bin that forgets),
// feedback -1 with gain 1 (a bin that only accumulates), and gain 0.
std::vector<SpatialCoefficient> random_table(std::size_t n, std::mt19937& rng) {
    std::uniform_real_distribution<float> pole(0.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 9);
    std::vector<SpatialCoefficient> table(n);
    for (auto& t : table) {
        switch (kind(rng)) {
        case 0: t = {pole(rng), 0.0f}; break;
        case 1: t = {1.0f, -1.0f}; break;
        case 2: t = {0.0f, -pole(rng)}; break;
        default: {
            const float p = pole(rng);
            t = {1.0f - p, -p};
        }
        }
    }
    return table;
}

std::vector<float> random_signal(std::size_t n, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) {
        v = u(rng);
    }
    return x;
}

// The rounding of either run is bounded by the recursion run over the
// absolute values, which every term of the sums stays below. Carried
// products under 1e-30 are dropped, which may leave an error of that size
// relative to the largest value.
void expect_within_rounding(const std::vector<SpatialCoefficient>& table, const std::vector<float>& x,
                            const std::vector<float>& got) {
    const std::size_t n = x.size();
    std::vector<float> expected(n);
    forward_backward(table, x, expected);
    std::vector<float> magnitude(n);
    std::transform(x.begin(), x.end(), magnitude.begin(), [](float v) { return std::fabs(v); });
    std::vector<float> bound(n);
    forward_backward(table, magnitude, bound);
    const float chain = static_cast<float>(std::min<std::size_t>(n, 64));
    const float dropped = 1e-29f * *std::max_element(bound.begin(), bound.end());
    for (std::size_t k = 0; k < n; ++k) {
        ASSERT_LE(std::fabs(got[k] - expected[k]), 4.0f * chain * eps * bound[k] + dropped)
            << "n " << n << " bin " << k;
    }
}

TEST(ChunkedSmoothing, MatchesTheSerialRecursionInPlaceAndNot) {
    std::mt19937 rng(5);
    for (std::size_t n : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 257u, 2049u, 8193u}) {
        for (int trial = 0; trial < 8; ++trial) {
            const auto table = random_table(n, rng);
            const auto x = random_signal(n, rng);
            ChunkedSmoothing smoothing;
            smoothing.prepare(n);
            ASSERT_TRUE(smoothing.refresh(table));

            std::vector<float> out(n, std::numeric_limits<float>::quiet_NaN());
            smoothing.run(x, out);
            expect_within_rounding(table, x, out);

            std::vector<float> in_place = x;
            smoothing.run(in_place, in_place);
            ASSERT_EQ(std::memcmp(in_place.data(), out.data(), n * sizeof(float)), 0) << n;
        }
    }
}

TEST(ChunkedSmoothing, EachLaneOfAPairHasTheBitsOfASingleRun) {
    std::mt19937 rng(6);
    for (std::size_t n : {1u, 9u, 2049u}) {
        const auto table = random_table(n, rng);
        const auto x0 = random_signal(n, rng);
        const auto x1 = random_signal(n, rng);
        ChunkedSmoothing smoothing;
        smoothing.prepare(n);
        ASSERT_TRUE(smoothing.refresh(table));
        std::vector<float> single0(n), single1(n);
        smoothing.run(x0, single0);
        smoothing.run(x1, single1);

        std::vector<float> out0(n), out1 = x1;
        smoothing.run_pair(x0, out0, out1, out1);
        EXPECT_EQ(std::memcmp(out0.data(), single0.data(), n * sizeof(float)), 0) << n;
        EXPECT_EQ(std::memcmp(out1.data(), single1.data(), n * sizeof(float)), 0) << n;
    }
}

// Two runs in one call skip the layout change between them but must keep
// the bits of two calls, single or paired, whatever the padding past the
// last bin (n = 2049 leaves 15 padded places, 2048 none, 9 most of them).
TEST(ChunkedSmoothing, TwoRunsInOneCallHaveTheBitsOfTwoCalls) {
    std::mt19937 rng(8);
    for (std::size_t n : {1u, 9u, 2048u, 2049u}) {
        const auto table = random_table(n, rng);
        const auto x0 = random_signal(n, rng);
        const auto x1 = random_signal(n, rng);
        ChunkedSmoothing smoothing;
        smoothing.prepare(n);
        ASSERT_TRUE(smoothing.refresh(table));
        std::vector<float> twice0(n), twice1(n);
        smoothing.run(x0, twice0);
        smoothing.run(twice0, twice0);
        smoothing.run(x1, twice1);
        smoothing.run(twice1, twice1);

        std::vector<float> single(n);
        smoothing.run(x0, single, 2);
        EXPECT_EQ(std::memcmp(single.data(), twice0.data(), n * sizeof(float)), 0) << n;
        std::vector<float> out0(n), out1 = x1;
        smoothing.run_pair(x0, out0, out1, out1, 2);
        EXPECT_EQ(std::memcmp(out0.data(), twice0.data(), n * sizeof(float)), 0) << n;
        EXPECT_EQ(std::memcmp(out1.data(), twice1.data(), n * sizeof(float)), 0) << n;
    }
}

// The derived coefficients follow the table's content, also when the
// caller rewrites the same memory or passes another table; a table of the
// wrong length is refused and leaves the last one in force.
TEST(ChunkedSmoothing, FollowsTableChangesAndRefusesAWrongLength) {
    std::mt19937 rng(7);
    const std::size_t n = 100;
    auto table = random_table(n, rng);
    const auto other = random_table(n, rng);
    const auto x = random_signal(n, rng);
    ChunkedSmoothing smoothing;
    smoothing.prepare(n);
    EXPECT_FALSE(smoothing.ready());
    ASSERT_TRUE(smoothing.refresh(table));
    EXPECT_TRUE(smoothing.ready());

    std::vector<float> out(n);
    table[50] = {1.0f, -1.0f};
    table[0] = {0.25f, -0.75f};
    ASSERT_TRUE(smoothing.refresh(table));
    smoothing.run(x, out);
    expect_within_rounding(table, x, out);

    ASSERT_TRUE(smoothing.refresh(other));
    smoothing.run(x, out);
    expect_within_rounding(other, x, out);

    const std::vector<SpatialCoefficient> short_table(n - 1, SpatialCoefficient{0.5f, -0.5f});
    EXPECT_FALSE(smoothing.refresh(short_table));
    smoothing.run(x, out);
    expect_within_rounding(other, x, out);
}

// Poles near 1 over thousands of bins drive the carried products towards
// the subnormal range; they must fade to zero without changing the result.
TEST(ChunkedSmoothing, LongDecaysStayWithinRounding) {
    const std::size_t n = 8193;
    for (float p : {0.5f, 0.9f, 0.999f, 1.0f}) {
        std::vector<SpatialCoefficient> table(n, SpatialCoefficient{1.0f - p, -p});
        std::vector<float> x(n, 0.0f);
        x[3] = 1e30f;
        x[n / 2] = 1.0f;
        ChunkedSmoothing smoothing;
        smoothing.prepare(n);
        ASSERT_TRUE(smoothing.refresh(table));
        std::vector<float> out(n);
        smoothing.run(x, out);
        expect_within_rounding(table, x, out);
    }
}

}  // namespace
}  // namespace veyra::kest::frame
