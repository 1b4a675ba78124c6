#include "spectral/transforms/math_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace veyra::spectral::math {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Distance in units in the last place between two finite floats of one sign.
long ulps(float a, float b) {
    return std::abs(static_cast<long>(std::bit_cast<std::int32_t>(a)) -
                    static_cast<long>(std::bit_cast<std::int32_t>(b)));
}

// Values spread over the whole float range by their exponent, an odd count so
// the two-lane loops have a tail.
std::vector<float> spread(std::size_t n, float low_exponent, float high_exponent, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> exponent(low_exponent, high_exponent);
    std::vector<float> x(n);
    for (float& v : x) v = std::exp2(exponent(rng));
    return x;
}

// The truth is the double-precision library log rounded to float; the
// arrays may differ from it only where double rounding meets a tie.
TEST(LogArrays, WithinOneUlpOfTheCorrectlyRoundedLogOverTheFloatRange) {
    const std::vector<float> x = spread(100001, -149.0f, 127.9f, 1);
    std::vector<float> out(x.size());
    log_array(x, out);
    long worst = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        worst = std::max(worst, ulps(out[k], static_cast<float>(std::log(static_cast<double>(x[k])))));
    }
    EXPECT_LE(worst, 1);

    // Near 1, where the log cancels.
    std::vector<float> near_one(20001);
    for (std::size_t k = 0; k < near_one.size(); ++k) near_one[k] = 0.999f + 0.002f * float(k) / 20000.0f;
    out.assign(near_one.size(), 0.0f);
    log_array(near_one, out);
    worst = 0;
    for (std::size_t k = 0; k < near_one.size(); ++k) {
        worst = std::max(worst, ulps(out[k], static_cast<float>(std::log(static_cast<double>(near_one[k])))));
    }
    EXPECT_LE(worst, 1);
}

TEST(LogArrays, Log1pWithinOneUlpAndEqualToTheScalarPathAtTheEdges) {
    std::vector<float> x = spread(100001, -60.0f, 127.0f, 2);
    x[3] = 0.0f;
    x[10] = 0x1p-29f;
    x[11] = 0x1p-30f;
    std::vector<float> out(x.size());
    log1p_array(x, out);
    long worst = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        worst = std::max(worst, ulps(out[k], static_cast<float>(std::log1p(static_cast<double>(x[k])))));
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[11], 0x1p-30f);
}

// Silent bins give zeros and tiny values among ordinary ones; each must come
// out as the scalar path gives it, in any lane and either width: x itself
// below 2^-29 (the sign of -0 kept), a logarithm within one ulp above.
TEST(LogArrays, Log1pOfZerosAndTinyValuesAmongOthersIsTheValueItself) {
    std::vector<float> x = spread(1001, -60.0f, 20.0f, 4);
    const float small[] = {0.0f, -0.0f, 1e-45f, 1e-30f, 0x1p-30f, std::nextafter(0x1p-29f, 0.0f)};
    for (std::size_t k = 0; k < x.size(); k += 7) x[k] = small[(k / 7) % std::size(small)];
    std::vector<float> out(x.size());
    log1p_array(x, out);
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (x[k] < 0x1p-29f) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(x[k])) << k << ": " << x[k];
        } else {
            EXPECT_LE(ulps(out[k], static_cast<float>(std::log1p(static_cast<double>(x[k])))), 1) << x[k];
        }
    }
}

TEST(ExpArray, WithinOneUlpOfTheCorrectlyRoundedExpFromUnderflowToOverflow) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-110.0f, 95.0f);
    std::vector<float> x(100003);
    for (float& v : x) v = dist(rng);
    std::vector<float> out(x.size());
    exp_array(x, out);
    long worst = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const float truth = static_cast<float>(std::exp(static_cast<double>(x[k])));
        if (std::isinf(truth) || truth == 0.0f) {
            EXPECT_EQ(out[k], truth) << x[k];
        } else {
            worst = std::max(worst, ulps(out[k], truth));
        }
    }
    // Subnormal results carry fewer bits, so one of their ulps is a larger
    // step, but still a single rounding away.
    EXPECT_LE(worst, 1);
}

TEST(ExpArray, SpecialValuesAndFarArgumentsFollowTheLibrary) {
    const std::vector<float> specials{0.0f, -0.0f, inf, -inf, 700.5f, -700.5f, 1e30f, -1e30f, 88.8f, -104.0f};
    for (std::size_t at : {0u, 1u, 4u}) {
        for (float v : specials) {
            std::vector<float> x{0.5f, -0.5f, 1.5f, 2.5f, -3.0f};
            x[at] = v;
            std::vector<float> out(x.size());
            exp_array(x, out);
            EXPECT_EQ(out[at], std::exp(v)) << v << " at " << at;
        }
        std::vector<float> x{0.5f, -0.5f, 1.5f, 2.5f, -3.0f};
        x[at] = nan;
        exp_array(x, x); // in place
        EXPECT_TRUE(std::isnan(x[at]));
        EXPECT_FLOAT_EQ(x[at == 0 ? 1 : 0], at == 0 ? std::exp(-0.5f) : std::exp(0.5f));
    }
}

TEST(LogArrays, SpecialValuesFollowTheLibraryInEveryLane) {
    // Each special value once in the first lane and once in the second and
    // once in the tail.
    for (std::size_t at : {0u, 1u, 4u}) {
        SCOPED_TRACE("at " + std::to_string(at));
        for (float v : {0.0f, -0.0f, -1.0f, inf, -inf, nan, 1e-45f}) {
            std::vector<float> x{2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
            x[at] = v;
            std::vector<float> out(x.size());
            log_array(x, out);
            const float expected = std::log(v);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(out[at])) << v;
            } else {
                EXPECT_EQ(out[at], expected) << v;
            }
            EXPECT_FLOAT_EQ(out[at == 0 ? 1 : 0], std::log(x[at == 0 ? 1 : 0]));

            std::vector<float> y = x;
            log1p_array(y, y); // in place
            const float expected1p = std::log1p(v);
            if (std::isnan(expected1p)) {
                EXPECT_TRUE(std::isnan(y[at])) << v;
            } else {
                EXPECT_EQ(y[at], expected1p) << v;
            }
        }
    }
}

TEST(Log1pFloat, AgreesWithTheCorrectlyRoundedValueWithinOneUlp) {
    const std::vector<float> x = spread(200000, -40.0f, 40.0f, 5);
    long worst = 0;
    for (float v : x) {
        worst = std::max(worst, ulps(log1p_float(v), static_cast<float>(std::log1p(static_cast<double>(v)))));
    }
    EXPECT_LE(worst, 1);
}

TEST(Log1pFloat, EdgesFollowTheLibrary) {
    EXPECT_EQ(log1p_float(0.0f), 0.0f);
    EXPECT_EQ(log1p_float(1e-30f), 1e-30f);
    EXPECT_EQ(log1p_float(0x1p-30f), 0x1p-30f);
    EXPECT_EQ(log1p_float(inf), inf);
    EXPECT_EQ(log1p_float(-0.5f), std::log1p(-0.5f));
    EXPECT_EQ(log1p_float(-1.0f), -inf);
    EXPECT_TRUE(std::isnan(log1p_float(nan)));
    EXPECT_TRUE(std::isnan(log1p_float(-2.0f)));
}

// The float form against the library's hypot: within two ulps where the
// sums of squares stay well inside the float range, and hypot_array's own
// bits in any run of 64 that holds a value too small, too large or not
// finite.
TEST(MagnitudeArray, CloseToHypotAndExactlyHypotArrayWhereSquaresWouldLeaveTheRange) {
    const std::size_t n = 64 * 9 + 5;
    const std::vector<float> sizes = spread(2 * n, -59.0f, 59.0f, 7);
    std::vector<std::complex<float>> z(n);
    for (std::size_t k = 0; k < n; ++k) {
        const float re = (k % 3 == 0 ? -1.0f : 1.0f) * sizes[2 * k];
        const float im = (k % 5 == 0 ? -1.0f : 1.0f) * sizes[2 * k + 1];
        z[k] = {k % 11 == 0 ? 0.0f : re, k % 13 == 0 ? 0.0f : im};
    }
    z[n - 1] = {0.0f, 0.0f};
    // Runs 2..5 each get one value the float squares cannot take.
    const std::vector<std::pair<std::size_t, std::complex<float>>> outside{
        {2 * 64 + 9, {0x1p-70f, -0x1p-62f}},
        {3 * 64 + 63, {1.0f, -0x1p70f}},
        {4 * 64, {inf, nan}},
        {5 * 64 + 17, {nan, 2.0f}},
    };
    for (const auto& [at, value] : outside) z[at] = value;

    std::vector<float> fast(n);
    std::vector<float> exact(n);
    magnitude_array(z, fast);
    hypot_array(z, exact);
    long worst = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t run = k / 64;
        if (run >= 2 && run <= 5) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[k]), std::bit_cast<std::uint32_t>(exact[k]))
                << k;
            continue;
        }
        const float truth = static_cast<float>(
            std::hypot(static_cast<double>(z[k].real()), static_cast<double>(z[k].imag())));
        worst = std::max(worst, ulps(fast[k], truth));
    }
    EXPECT_LE(worst, 2);
    EXPECT_EQ(fast[n - 1], 0.0f);
}

}  // namespace
}  // namespace veyra::spectral::math
