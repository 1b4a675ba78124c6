/*
 * Compares the scalar magnitude operator with std::hypot on random complex bins, then on chosen
 * special values. Finite non-zero results may differ by two float steps; zeros and overflows must
 * match exactly. Infinite and NaN parts and a wrong output size are tried last, on the same
 * spectrum.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "spectral/engine/frame_operators.h"

namespace veyra::kest::frame {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Within float rounding of hypot (two ulps at most), with its rules for
// parts that overflow or are not finite.
TEST(MagnitudeOperator, FollowsHypotWithinRoundingAndItsRulesForNonFiniteParts) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> exponent(-60.0f, 60.0f);
    std::uniform_int_distribution<int> sign(0, 1);
    std::vector<std::complex<float>> spectrum(4099);
    for (auto& z : spectrum) {
        // Parts stay within 2^-60 to 2^60, so their squares, 2^-120 to 2^120, neither overflow nor
        // become subnormal.
        z = {(sign(rng) ? 1.0f : -1.0f) * std::exp2(exponent(rng)),
             (sign(rng) ? 1.0f : -1.0f) * std::exp2(exponent(rng))};
    }
    spectrum[7] = {3e38f, 3e38f}; // overflows float, as hypot does
    spectrum[8] = {0.0f, -0.0f};
    std::vector<float> magnitude(spectrum.size());
    ASSERT_TRUE(ScalarMathOperators::magnitude(spectrum, magnitude, nullptr));
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const float truth = std::hypot(spectrum[k].real(), spectrum[k].imag());
        if (!std::isfinite(truth) || truth == 0.0f) {
            ASSERT_EQ(magnitude[k], truth) << "bin " << k;
            continue;
        }
        // Neighbouring positive floats have neighbouring bit patterns, so the integer difference
        // counts the float steps between the two results.
        const long apart = std::abs(static_cast<long>(std::bit_cast<std::int32_t>(magnitude[k])) -
                                    static_cast<long>(std::bit_cast<std::int32_t>(truth)));
        ASSERT_LE(apart, 2) << "bin " << k;
    }

    spectrum[3] = {inf, nan};
    spectrum[4] = {nan, 1.0f};
    ASSERT_TRUE(ScalarMathOperators::magnitude(spectrum, magnitude, nullptr));
    // As with hypot, an infinite part wins over a NaN in the other.
    EXPECT_EQ(magnitude[3], inf);
    EXPECT_TRUE(std::isnan(magnitude[4]));

    std::vector<float> short_output(spectrum.size() - 1);
    EXPECT_FALSE(ScalarMathOperators::magnitude(spectrum, short_output, nullptr));
}

}  // namespace
}  // namespace veyra::kest::frame
