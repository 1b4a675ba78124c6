#include "spectral/transforms/fast_real_fft_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "fft_test_signals.h"
#include "spectral/transforms/real_fft_plan.h"

// The cases every real FFT plan shares are in real_fft_plans_test.cpp.

namespace veyra::spectral::transforms {
namespace {

using test::fft_tolerance;
using test::random_signal;
using Plan = FastRealFftPlan<float>;
using Reference = RealFftPlan<float>;
using cfloat = std::complex<float>;
using cdouble = std::complex<double>;

const cfloat sentinel{-7.0f, 7.0f};

std::vector<cfloat> random_hermitian(std::size_t n, unsigned seed) {
    const std::vector<float> re = random_signal(n / 2 + 1, seed);
    const std::vector<float> im = random_signal(n / 2 + 1, seed + 1);
    std::vector<cfloat> bins(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) bins[k] = {re[k], im[k]};
    bins[0].imag(0.0f);
    bins[n / 2].imag(0.0f);
    return bins;
}

// e^(-2 pi i m/n) for m = 0..n-1 in double: the direct sums index it by
// (j k) mod n, so they stay exact in their angles at every size.
std::vector<cdouble> unit_roots(std::size_t n) {
    std::vector<cdouble> w(n);
    for (std::size_t m = 0; m < n; ++m) {
        const double theta = -2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(n);
        w[m] = {std::cos(theta), std::sin(theta)};
    }
    return w;
}

// Direct DFT in double of the chosen bins: the independent truth.
cdouble direct_bin(const std::vector<float>& x, const std::vector<cdouble>& w, std::size_t k) {
    const std::size_t n = x.size();
    cdouble sum = 0;
    for (std::size_t j = 0; j < n; ++j) sum += static_cast<double>(x[j]) * w[(j * k) % n];
    return sum;
}

// Direct inverse in double, over the Hermitian extension, of the chosen samples.
double direct_sample(const std::vector<cfloat>& bins, const std::vector<cdouble>& w, std::size_t j) {
    const std::size_t n = w.size();
    cdouble sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const cdouble X = k <= n / 2 ? cdouble(bins[k]) : std::conj(cdouble(bins[n - k]));
        sum += X * std::conj(w[(j * k) % n]);
    }
    return sum.real() / static_cast<double>(n);
}

// Every index for small n; beyond that the edges, both sides of the middle
// and a spread of others, so the direct sums stay cheap at 2^16.
std::vector<std::size_t> probe_indices(std::size_t count, unsigned seed) {
    std::vector<std::size_t> out;
    if (count <= 1024) {
        for (std::size_t i = 0; i < count; ++i) out.push_back(i);
        return out;
    }
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2}, count / 2 - 1, count / 2,
                          count / 2 + 1, count - 2, count - 1}) {
        out.push_back(i);
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    for (int i = 0; i < 40; ++i) out.push_back(pick(rng));
    return out;
}

// Every size up to 2^16, so each mix of radix-4 and radix-2 stages, the
// vector and the scalar paths and their tails are all met.
TEST(FastRealFftPlanAccuracy, MatchesDirectDftAndReferenceAtEverySizeTo2Pow16) {
    for (std::size_t n = 2; n <= (std::size_t{1} << 16); n *= 2) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Plan plan;
        Reference reference;
        ASSERT_EQ(plan.prepare(n), Status::ok);
        ASSERT_EQ(reference.prepare(n), Status::ok);
        const std::vector<cdouble> w = unit_roots(n);
        const double tol = fft_tolerance(n);

        const std::vector<float> x = random_signal(n, static_cast<unsigned>(n));
        std::vector<cfloat> bins(n / 2 + 1, sentinel);
        std::vector<cfloat> expected(n / 2 + 1);
        ASSERT_EQ(plan.forward(x, bins), Status::ok);
        ASSERT_EQ(reference.forward(x, expected), Status::ok);
        EXPECT_EQ(bins[0].imag(), 0.0f);
        EXPECT_EQ(bins[n / 2].imag(), 0.0f);
        double worst_reference = 0.0;
        for (std::size_t k = 0; k <= n / 2; ++k) {
            worst_reference = std::max(worst_reference, std::abs(cdouble(bins[k]) - cdouble(expected[k])));
        }
        EXPECT_LE(worst_reference, 2.0 * tol);
        for (std::size_t k : probe_indices(n / 2 + 1, 11u)) {
            const cdouble truth = direct_bin(x, w, k);
            ASSERT_NEAR(bins[k].real(), truth.real(), tol) << "bin " << k;
            ASSERT_NEAR(bins[k].imag(), truth.imag(), tol) << "bin " << k;
        }

        const std::vector<cfloat> spectrum = random_hermitian(n, 1000u + static_cast<unsigned>(n));
        std::vector<float> y(n, -7.0f);
        std::vector<float> y_reference(n);
        ASSERT_EQ(plan.inverse(spectrum, y), Status::ok);
        ASSERT_EQ(reference.inverse(spectrum, y_reference), Status::ok);
        const double sample_tol = tol / static_cast<double>(n) + 1e-6;
        for (std::size_t j = 0; j < n; ++j) {
            ASSERT_NEAR(y[j], y_reference[j], 2.0 * sample_tol) << "sample " << j;
        }
        for (std::size_t j : probe_indices(n, 12u)) {
            ASSERT_NEAR(y[j], direct_sample(spectrum, w, j), sample_tol) << "sample " << j;
        }
    }
}

}  // namespace
}  // namespace veyra::spectral::transforms
