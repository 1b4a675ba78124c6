/*
 * Judges the reference real FFT against transforms computed straight from the definition in
 * double. For each power of two from 2 to 512 a plan is prepared, a random signal goes through
 * forward and is compared with direct_dft, and then unrelated random bins go through inverse and
 * are compared with direct_idft. Testing the two directions apart exposes errors that would cancel
 * in a round trip.
 */
#include "spectral/transforms/real_fft_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "fft_test_signals.h"

// The cases every real FFT plan shares are in real_fft_plans_test.cpp.

namespace veyra::spectral::transforms {
namespace {

using test::fft_tolerance;
using test::random_signal;
using Plan = RealFftPlan<float>;
using cfloat = std::complex<float>;
using cdouble = std::complex<double>;

const cfloat sentinel{-7.0f, 7.0f};

// Direct O(n^2) DFT in double: the independent truth for the forward transform.
std::vector<cdouble> direct_dft(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<cdouble> bins(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        cdouble sum = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // Reducing j*k modulo n keeps the angle within one turn, where rounding of the angle
            // costs least: for n = 8, j = 7, k = 4 the product 28 becomes 4, an angle of -pi
            // rather than -7 pi.
            const double theta = -2.0 * std::numbers::pi * static_cast<double>((j * k) % n) / static_cast<double>(n);
            sum += static_cast<double>(x[j]) * cdouble(std::cos(theta), std::sin(theta));
        }
        bins[k] = sum;
    }
    return bins;
}

// Direct inverse over the Hermitian extension of n/2+1 bins.
std::vector<double> direct_idft(const std::vector<cfloat>& bins, std::size_t n) {
    std::vector<double> x(n);
    for (std::size_t j = 0; j < n; ++j) {
        cdouble sum = 0;
        for (std::size_t k = 0; k < n; ++k) {
            // Bins above n/2 are not stored; for n = 8, bin 5 is the conjugate of bin 3.
            const cdouble X = k <= n / 2 ? cdouble(bins[k]) : std::conj(cdouble(bins[n - k]));
            const double theta = 2.0 * std::numbers::pi * static_cast<double>((j * k) % n) / static_cast<double>(n);
            sum += X * cdouble(std::cos(theta), std::sin(theta));
        }
        x[j] = sum.real() / static_cast<double>(n);
    }
    return x;
}

TEST(RealFftPlanAccuracy, ForwardAndInverseMatchDirectDftOnSmallSizes) {
    for (std::size_t n = 2; n <= 512; n *= 2) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Plan plan;
        ASSERT_EQ(plan.prepare(n), Status::ok);
        const std::vector<float> x = random_signal(n, static_cast<unsigned>(n));
        std::vector<cfloat> bins(n / 2 + 1, sentinel);
        ASSERT_EQ(plan.forward(x, bins), Status::ok);
        const std::vector<cdouble> truth = direct_dft(x);
        const double tol = fft_tolerance(n);
        for (std::size_t k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(bins[k].real(), truth[k].real(), tol) << "bin " << k;
            EXPECT_NEAR(bins[k].imag(), truth[k].imag(), tol) << "bin " << k;
        }
        // Exact zero, not merely close: real input makes both edge bins real, and inverse refuses
        // them otherwise.
        EXPECT_EQ(bins[0].imag(), 0.0f);
        EXPECT_EQ(bins[n / 2].imag(), 0.0f);

        // Inverse of arbitrary Hermitian bins against the direct inverse.
        std::vector<cfloat> spectrum(n / 2 + 1);
        const std::vector<float> re = random_signal(n / 2 + 1, 1000u + static_cast<unsigned>(n));
        const std::vector<float> im = random_signal(n / 2 + 1, 2000u + static_cast<unsigned>(n));
        for (std::size_t k = 0; k <= n / 2; ++k) spectrum[k] = {re[k], im[k]};
        spectrum[0].imag(0.0f);
        spectrum[n / 2].imag(0.0f);
        std::vector<float> y(n, -7.0f);
        ASSERT_EQ(plan.inverse(spectrum, y), Status::ok);
        const std::vector<double> expected = direct_idft(spectrum, n);
        for (std::size_t j = 0; j < n; ++j) {
            // The inverse divides by n, so the error of the unscaled sum shrinks with it; the 1e-6
            // leaves room for rounding of the samples themselves.
            EXPECT_NEAR(y[j], expected[j], tol / static_cast<double>(n) + 1e-6) << "sample " << j;
        }
    }
}

}  // namespace
}  // namespace veyra::spectral::transforms
