#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "spectral/engine/frame_operators.h"
#include "spectral/engine/log1p_float.h"

namespace veyra::kest::frame {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Distance in units in the last place between two finite floats of one sign.
long ulps(float a, float b) {
    return std::abs(static_cast<long>(std::bit_cast<std::int32_t>(a)) -
                    static_cast<long>(std::bit_cast<std::int32_t>(b)));
}

TEST(Log1pFloat, AgreesWithTheLibraryWithinOneUlpOverTheDetectorsRange) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> exponent(-40.0f, 40.0f);
    long worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const float x = std::exp2(exponent(rng));
        const double truth = std::log1p(static_cast<double>(x));
        worst = std::max(worst, ulps(log1p_float(x), static_cast<float>(truth)));
    }
    // Correctly rounded but for double-rounding ties.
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

TEST(MagnitudeOperator, GivesTheBitsOfHypotAndItsRulesForNonFiniteParts) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> exponent(-60.0f, 60.0f);
    std::uniform_int_distribution<int> sign(0, 1);
    std::vector<std::complex<float>> spectrum(4099);
    for (auto& z : spectrum) {
        z = {(sign(rng) ? 1.0f : -1.0f) * std::exp2(exponent(rng)),
             (sign(rng) ? 1.0f : -1.0f) * std::exp2(exponent(rng))};
    }
    spectrum[7] = {3e38f, 3e38f}; // overflows float, as hypot does
    spectrum[8] = {0.0f, -0.0f};
    std::vector<float> magnitude(spectrum.size());
    ASSERT_TRUE(ScalarMathOperators::magnitude(spectrum, magnitude, nullptr));
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        ASSERT_EQ(magnitude[k], std::hypot(spectrum[k].real(), spectrum[k].imag())) << "bin " << k;
    }

    spectrum[3] = {inf, nan};
    spectrum[4] = {nan, 1.0f};
    ASSERT_TRUE(ScalarMathOperators::magnitude(spectrum, magnitude, nullptr));
    EXPECT_EQ(magnitude[3], inf);
    EXPECT_TRUE(std::isnan(magnitude[4]));

    std::vector<float> short_output(spectrum.size() - 1);
    EXPECT_FALSE(ScalarMathOperators::magnitude(spectrum, short_output, nullptr));
}

}  // namespace
}  // namespace veyra::kest::frame
