#include "spectral/transforms/float_lane_math.h"

#include "spectral/transforms/cpu_features.h"
#include "spectral/transforms/float_lane_paths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

namespace veyra::spectral::math {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

using ArrayFunction = void (*)(std::span<const float>, std::span<float>) noexcept;
using Truth = double (*)(double);
using Path = void (*)(const float*, float*, std::size_t) noexcept;

long ulps(float a, float b) {
    return std::abs(static_cast<long>(std::bit_cast<std::int32_t>(a)) -
                    static_cast<long>(std::bit_cast<std::int32_t>(b)));
}

struct Case {
    const char* name;
    ArrayFunction function;
    Truth truth;
    float low;  // the lanes' domain, sampled uniformly
    float high;
    bool logarithmic;  // sample by exponent instead
    Path four;
    Path eight;
};

const Case cases[] = {
    {"exp near zero", exp_array_float, [](double v) { return std::exp(v); }, -1.0f, 1.0f, false, exp_four, exp_eight},
    {"exp whole range", exp_array_float, [](double v) { return std::exp(v); }, -87.0f, 88.0f, false, exp_four,
     exp_eight},
    {"log", log_array_float, [](double v) { return std::log(v); }, -126.0f, 127.9f, true, log_four, log_eight},
    {"log near one", log_array_float, [](double v) { return std::log(v); }, 0.5f, 2.0f, false, log_four, log_eight},
    {"log1p", log1p_array_float, [](double v) { return std::log1p(v); }, -40.0f, 127.9f, true, log1p_four, log1p_eight},
    {"log1p below one", log1p_array_float, [](double v) { return std::log1p(v); }, 0.0f, 1.0f, false, log1p_four,
     log1p_eight},
};

std::vector<float> samples(const Case& c, std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(c.low, c.high);
    std::vector<float> x(n);
    for (float& v : x) v = c.logarithmic ? std::exp2(dist(rng)) : dist(rng);
    return x;
}

bool has_eight_lanes() { return cpu::has_avx2() && cpu::has_fma(); }

long worst_ulps(const Case& c, const std::vector<float>& x, const std::vector<float>& out, float& at) {
    long worst = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const long d = ulps(out[k], static_cast<float>(c.truth(x[k])));
        if (d > worst) {
            worst = d;
            at = x[k];
        }
    }
    return worst;
}

// Within two ulps of the exact value rounded to float, everywhere in the
// lanes' domain, through the public call (whichever path this processor
// takes); an odd count so the padded tail is taken too.
TEST(FloatLaneMath, WithinTwoUlpsOfTheCorrectlyRoundedResult) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> x = samples(c, 400003, 1);
        std::vector<float> out(x.size());
        c.function(x, out);
        float at = 0.0f;
        EXPECT_LE(worst_ulps(c, x, out, at), 2) << "at " << at;
    }
}

// The four-lane and the eight-lane (FMA) paths round differently, so each
// is held to the bound on its own, whichever one this processor would pick.
TEST(FloatLaneMath, EachPathStaysWithinTwoUlps) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> x = samples(c, 100003, 4);
        std::vector<float> out(x.size());
        for (const auto& [name, path] : {std::pair{"four lanes", c.four}, std::pair{"eight lanes", c.eight}}) {
            if (path == c.eight && !has_eight_lanes()) continue;
            SCOPED_TRACE(name);
            path(x.data(), out.data(), x.size());
            float at = 0.0f;
            EXPECT_LE(worst_ulps(c, x, out, at), 2) << "at " << at;
        }
    }
}

// On one processor a value gives the same bits in the body of a run and in
// its padded last lanes, so results do not depend on where a value sits in
// its array.
TEST(FloatLaneMath, AValueGivesTheSameBitsWhereverItSits) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> x = samples(c, 71, 2);
        std::vector<float> whole(x.size());
        c.function(x, whole);
        for (std::size_t k = 0; k < x.size(); ++k) {
            float single = 0.0f;
            c.function(std::span<const float>(&x[k], 1), std::span<float>(&single, 1));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(single), std::bit_cast<std::uint32_t>(whole[k])) << x[k];
        }
    }
}

// Arguments outside the lanes' domain take the library's answer, and the
// ordinary values around them stay within two ulps; the output may be the
// input. The odd one sits in a full vector and in the last few values of
// the domain check, on either path.
TEST(FloatLaneMath, ValuesOutsideTheDomainFollowTheLibrary) {
    const float specials[] = {nan, inf, -inf, 0.0f, -0.0f, -1.0f, -0.5f, 1e-45f, 1e-39f, 89.0f, -90.0f, 200.0f, 1e-30f};
    const float ordinary[] = {0.5f, 1.5f, 0.75f, 1.25f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const float v : specials) {
            for (const std::size_t at : {2u, 12u, 19u}) {
                std::vector<float> x(21);
                for (std::size_t k = 0; k < x.size(); ++k) x[k] = ordinary[k % 4];
                x[at] = v;
                const std::vector<float> before = x;
                const double truth = c.truth(v);
                c.function(x, x);  // in place
                if (std::isnan(truth)) {
                    EXPECT_TRUE(std::isnan(x[at])) << v;
                } else {
                    EXPECT_LE(ulps(x[at], static_cast<float>(truth)), 2) << v << " gave " << x[at];
                    EXPECT_EQ(std::signbit(x[at]), std::signbit(static_cast<float>(truth))) << v;
                }
                for (std::size_t k = 0; k < x.size(); ++k) {
                    if (k != at) {
                        EXPECT_LE(ulps(x[k], static_cast<float>(c.truth(before[k]))), 2) << before[k];
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace veyra::spectral::math

namespace veyra::spectral::math {
namespace {

// Within two ulps of the correctly rounded value, or 1e-7 where the value is
// near zero (there the reduction's absolute error is what counts), through
// the public call and through each path; the same bits wherever a value
// sits; the library beyond the domain.
TEST(FloatLaneSinCos, WithinTwoUlpsOrAbsolutelyCloseOnEveryPath) {
    std::mt19937 rng(3);
    for (const float range : {1.0f, 10.0f, 100.0f, 8192.0f}) {
        SCOPED_TRACE(range);
        std::uniform_real_distribution<float> dist(-range, range);
        std::vector<float> x(200003);
        for (float& v : x) v = dist(rng);
        std::vector<float> s(x.size()), c(x.size());
        const auto check = [&] {
            for (std::size_t k = 0; k < x.size(); ++k) {
                const double v = x[k];
                for (const auto& [got, truth] : {std::pair{s[k], std::sin(v)}, std::pair{c[k], std::cos(v)}}) {
                    const float rounded = static_cast<float>(truth);
                    if (std::abs(truth) < 1e-2) {
                        ASSERT_NEAR(got, truth, 1e-7) << v;
                    } else {
                        ASSERT_LE(ulps(got, rounded), 2) << v << ": " << got << " for " << rounded;
                    }
                }
            }
        };
        sincos_four(x.data(), s.data(), c.data(), x.size());
        check();
        if (has_eight_lanes()) {
            sincos_eight(x.data(), s.data(), c.data(), x.size());
            check();
        }
        sincos_array_float(x, s, c);
        check();
        // Each value alone (the padded four-lane path) gives the same bits.
        for (std::size_t k = 0; k < 67; ++k) {
            float one_s = 0.0f, one_c = 0.0f;
            sincos_array_float(std::span<const float>(&x[k], 1), std::span<float>(&one_s, 1),
                               std::span<float>(&one_c, 1));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(one_s), std::bit_cast<std::uint32_t>(s[k]));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(one_c), std::bit_cast<std::uint32_t>(c[k]));
        }
    }
    const std::vector<float> special{0.0f, -0.0f, nan, inf, 1e6f, -9000.0f};
    std::vector<float> s(special.size()), c(special.size());
    sincos_array_float(special, s, c);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_TRUE(std::isnan(s[2]) && std::isnan(c[2]) && std::isnan(s[3]) && std::isnan(c[3]));
    EXPECT_EQ(s[4], std::sin(1e6f));
    EXPECT_EQ(c[5], std::cos(-9000.0f));
}

}  // namespace
}  // namespace veyra::spectral::math
