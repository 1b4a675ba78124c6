#include "spectral/transforms/fast_real_fft_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "spectral/transforms/real_fft_plan.h"

namespace veyra::spectral::transforms {
namespace {

using Plan = FastRealFftPlan<float>;
using Reference = RealFftPlan<float>;
using cfloat = std::complex<float>;
using cdouble = std::complex<double>;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr double eps = std::numeric_limits<float>::epsilon();
const cfloat sentinel{-7.0f, 7.0f};

std::vector<float> random_signal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    return x;
}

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

// Rounding error grows with log2(n) stages on values of order sqrt(n)
// (unit-range random data).
double fft_tolerance(std::size_t n) {
    return 4.0 * eps * std::log2(static_cast<double>(n)) * std::sqrt(static_cast<double>(n));
}

TEST(FastRealFftPlanPrepare, AcceptsOnlyPowersOfTwoFromTwoTo2Pow20AndKeepsSizeOnRefusal) {
    struct Case {
        std::size_t n;
        Status expected;
    };
    const Case cases[] = {
        {2, Status::ok},
        {4, Status::ok},
        {1, Status::invalid_argument},
        {0, Status::invalid_argument},
        {6, Status::invalid_argument},
        {3, Status::invalid_argument},
        {std::size_t{1} << 21, Status::invalid_argument},
        {std::numeric_limits<std::size_t>::max(), Status::invalid_argument},
        {(std::size_t{1} << 20) + 1, Status::invalid_argument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        Plan plan;
        ASSERT_EQ(plan.prepare(16), Status::ok);
        EXPECT_EQ(plan.prepare(c.n), c.expected);
        const std::size_t size = c.expected == Status::ok ? c.n : 16;
        EXPECT_EQ(plan.size(), size);
        // The plan still works at the size it holds.
        std::vector<float> x(size, 0.0f);
        x[0] = 1.0f;
        std::vector<cfloat> bins(size / 2 + 1);
        EXPECT_EQ(plan.forward(x, bins), Status::ok);
        EXPECT_EQ(bins.back(), cfloat(1.0f, 0.0f));
    }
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

TEST(FastRealFftPlanAccuracy, RoundTripReproducesInputAtEverySize) {
    Plan plan;
    for (std::size_t n = 2; n <= Plan::max_size; n *= 2) {
        SCOPED_TRACE("n = " + std::to_string(n));
        ASSERT_EQ(plan.prepare(n), Status::ok);
        const std::vector<float> x = random_signal(n, 7u);
        std::vector<cfloat> bins(n / 2 + 1);
        std::vector<float> y(n);
        ASSERT_EQ(plan.forward(x, bins), Status::ok);
        ASSERT_EQ(plan.inverse(bins, y), Status::ok);
        double worst = 0.0;
        for (std::size_t j = 0; j < n; ++j) worst = std::max(worst, std::abs(double(y[j]) - double(x[j])));
        EXPECT_LE(worst, 4.0 * eps * std::log2(double(n)) + 1e-7);
    }
}

TEST(FastRealFftPlanAccuracy, ImpulseAndConstantHaveTheirTextbookSpectra) {
    for (std::size_t n : {2u, 4u, 8u, 32u, 64u, 4096u, 1u << 16}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Plan plan;
        ASSERT_EQ(plan.prepare(n), Status::ok);
        std::vector<cfloat> bins(n / 2 + 1);

        std::vector<float> impulse(n, 0.0f);
        impulse[0] = 1.0f;
        ASSERT_EQ(plan.forward(impulse, bins), Status::ok);
        for (std::size_t k = 0; k <= n / 2; ++k) {
            EXPECT_EQ(bins[k], cfloat(1.0f, 0.0f)) << "bin " << k;
        }

        // A delay of one sample: bin k is e^(-2 pi i k/n), which exposes any
        // imprecision of the twiddles at large n.
        std::vector<float> delayed(n, 0.0f);
        delayed[1] = 1.0f;
        ASSERT_EQ(plan.forward(delayed, bins), Status::ok);
        for (std::size_t k = 1; k < n / 2; ++k) {
            const double theta = -2.0 * std::numbers::pi * double(k) / double(n);
            ASSERT_NEAR(bins[k].real(), std::cos(theta), 1e-6) << "bin " << k;
            ASSERT_NEAR(bins[k].imag(), std::sin(theta), 1e-6) << "bin " << k;
        }

        const std::vector<float> ones(n, 1.0f);
        ASSERT_EQ(plan.forward(ones, bins), Status::ok);
        EXPECT_EQ(bins[0], cfloat(static_cast<float>(n), 0.0f));
        for (std::size_t k = 1; k <= n / 2; ++k) {
            EXPECT_NEAR(std::abs(bins[k]), 0.0f, 1e-6f * static_cast<float>(n)) << "bin " << k;
        }
    }
}

TEST(FastRealFftPlanForward, StatusesInOrderAndOutputUntouchedOnFailure) {
    // 32 takes the vector paths, 8 the scalar ones.
    for (std::size_t n : {std::size_t{8}, std::size_t{32}}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        std::vector<float> good(n, 0.5f);
        std::vector<float> short_in(n - 1, 0.5f);
        std::vector<float> with_inf = good;
        with_inf[5] = inf;
        std::vector<float> with_nan = good;
        with_nan[0] = nan;
        std::vector<float> last_nan = good;
        last_nan[n - 1] = -nan;
        std::vector<float> huge(n, 3e38f); // finite samples whose sum overflows

        struct Case {
            const char* name;
            bool prepared;
            std::span<const float> input;
            std::size_t output_size;
            bool null_output;
            Status expected;
        };
        const Case cases[] = {
            {"unprepared before any size check", false, short_in, 2, false, Status::not_prepared},
            {"input too short", true, short_in, n / 2 + 1, false, Status::invalid_argument},
            {"output too long", true, good, n / 2 + 2, false, Status::invalid_argument},
            {"null input", true, std::span<const float>(static_cast<const float*>(nullptr), n), n / 2 + 1,
             false, Status::invalid_argument},
            {"null output", true, good, n / 2 + 1, true, Status::invalid_argument},
            {"size check before finiteness", true, with_nan, n / 2, false, Status::invalid_argument},
            {"one infinite sample", true, with_inf, n / 2 + 1, false, Status::non_finite_input},
            {"one NaN sample", true, with_nan, n / 2 + 1, false, Status::non_finite_input},
            {"NaN as the last sample", true, last_nan, n / 2 + 1, false, Status::non_finite_input},
            {"sum overflows float", true, huge, n / 2 + 1, false, Status::non_finite_output},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Plan plan;
            if (c.prepared) {
                ASSERT_EQ(plan.prepare(n), Status::ok);
            }
            std::vector<cfloat> out(c.output_size, sentinel);
            std::span<cfloat> out_span = c.null_output
                                             ? std::span<cfloat>(static_cast<cfloat*>(nullptr), c.output_size)
                                             : std::span<cfloat>(out);
            EXPECT_EQ(plan.forward(c.input, out_span), c.expected);
            for (const cfloat& v : out) EXPECT_EQ(v, sentinel);
        }
    }
}

TEST(FastRealFftPlanInverse, StatusesInOrderAndOutputUntouchedOnFailure) {
    for (std::size_t n : {std::size_t{8}, std::size_t{32}}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::size_t bins = n / 2 + 1;
        const std::vector<cfloat> good(bins, cfloat(1.0f, 0.0f));
        std::vector<cfloat> short_in(bins - 1, cfloat(1.0f, 0.0f));
        auto with = [&](std::size_t k, cfloat v) {
            std::vector<cfloat> b = good;
            b[k] = v;
            return b;
        };
        const auto nan_and_not_hermitian = with(0, cfloat(1.0f, nan));
        const auto inf_middle = with(2, cfloat(inf, 0.0f));
        const auto nan_last = with(n / 2, cfloat(nan, 0.0f));
        const auto tiny_imag_dc = with(0, cfloat(1.0f, 1e-30f));
        const auto imag_nyquist = with(n / 2, cfloat(1.0f, -2.0f));
        const std::vector<cfloat> huge(bins, cfloat(3e38f, 0.0f));

        struct Case {
            const char* name;
            bool prepared;
            std::span<const cfloat> input;
            std::size_t output_size;
            Status expected;
        };
        const Case cases[] = {
            {"unprepared before any size check", false, short_in, 1, Status::not_prepared},
            {"output too short", true, good, n - 1, Status::invalid_argument},
            {"input too short", true, short_in, n, Status::invalid_argument},
            {"null input", true, std::span<const cfloat>(static_cast<const cfloat*>(nullptr), bins), n,
             Status::invalid_argument},
            {"NaN before the Hermitian check", true, nan_and_not_hermitian, n, Status::non_finite_input},
            {"infinite bin", true, inf_middle, n, Status::non_finite_input},
            {"NaN in bin n/2", true, nan_last, n, Status::non_finite_input},
            {"bin 0 imaginary 1e-30", true, tiny_imag_dc, n, Status::not_hermitian},
            {"bin n/2 imaginary", true, imag_nyquist, n, Status::not_hermitian},
            {"sum overflows float", true, huge, n, Status::non_finite_output},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Plan plan;
            if (c.prepared) {
                ASSERT_EQ(plan.prepare(n), Status::ok);
            }
            std::vector<float> out(c.output_size, -7.0f);
            EXPECT_EQ(plan.inverse(c.input, out), c.expected);
            for (float v : out) EXPECT_EQ(v, -7.0f);
        }
    }
}

TEST(FastRealFftPlanInverse, NegativeZeroEdgeImaginaryPartsAreAccepted) {
    for (std::size_t n : {std::size_t{2}, std::size_t{16}}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Plan plan;
        ASSERT_EQ(plan.prepare(n), Status::ok);
        std::vector<cfloat> bins(n / 2 + 1, cfloat(0.0f, 0.0f));
        bins[0] = cfloat(2.0f, -0.0f);
        bins[n / 2] = cfloat(0.0f, -0.0f);
        std::vector<float> y(n);
        ASSERT_EQ(plan.inverse(bins, y), Status::ok);
        for (float v : y) EXPECT_FLOAT_EQ(v, 2.0f / static_cast<float>(n));
    }
}

TEST(FastRealFftPlanRealTime, ForwardAndInverseDoNotAllocate) {
    constexpr std::size_t n = 1024;
    Plan plan;
    ASSERT_EQ(plan.prepare(n), Status::ok);
    const std::vector<float> x = random_signal(n, 3u);
    std::vector<cfloat> bins(n / 2 + 1);
    std::vector<float> y(n);
    veyra::testing::AllocationScope scope;
    EXPECT_EQ(plan.forward(x, bins), Status::ok);
    EXPECT_EQ(plan.inverse(bins, y), Status::ok);
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
}  // namespace veyra::spectral::transforms
