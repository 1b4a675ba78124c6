#include "spectral/transforms/fast_real_fft_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <span>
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
// and a spread of others, so the direct sums stay cheap at 2^20.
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

// Every size the plan takes, so each mix of radix-4 and radix-2 stages, the
// vector and the scalar paths and their tails are all met.
TEST(FastRealFftPlanAccuracy, MatchesDirectDftAndReferenceAtEverySize) {
    for (std::size_t n = 2; n <= Plan::max_size; n *= 2) {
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

// The eight-lane passes must give the bits of the four-lane ones, so the
// plug-in sounds the same on every processor.
TEST(FastRealFftPlanPaths, WideAndNarrowPassesGiveTheSameBits) {
    if (!StockhamFft::wide_vectors_available()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    for (std::size_t n = 2; n <= Plan::max_size; n *= 2) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Plan plan;
        ASSERT_EQ(plan.prepare(n), Status::ok);
        const std::vector<float> x = random_signal(n, 3u + static_cast<unsigned>(n));
        const std::vector<cfloat> spectrum = random_hermitian(n, 5u + static_cast<unsigned>(n));
        std::vector<cfloat> bins[2];
        std::vector<float> samples[2];
        for (int wide : {0, 1}) {
            plan.use_wide_vectors(wide == 1);
            bins[wide].assign(n / 2 + 1, sentinel);
            samples[wide].assign(n, -7.0f);
            ASSERT_EQ(plan.forward(x, bins[wide]), Status::ok);
            ASSERT_EQ(plan.inverse(spectrum, samples[wide]), Status::ok);
        }
        EXPECT_EQ(std::memcmp(bins[0].data(), bins[1].data(), bins[0].size() * sizeof(cfloat)), 0);
        EXPECT_EQ(std::memcmp(samples[0].data(), samples[1].data(), n * sizeof(float)), 0);
    }
}

// The finiteness checks run inside the vector passes: a single bad value
// must be found in a vector body, in a scalar tail and at either edge, by
// both paths, with the output left as it was.
TEST(FastRealFftPlanPaths, EveryPathFindsOneNonFiniteValueAnywhere) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    for (bool wide : {false, true}) {
        for (std::size_t n : {std::size_t{2}, std::size_t{16}, std::size_t{64}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(wide ? "wide" : "narrow") + ", n = " + std::to_string(n));
            Plan plan;
            ASSERT_EQ(plan.prepare(n), Status::ok);
            plan.use_wide_vectors(wide);
            const std::vector<float> x = random_signal(n, 9u);
            const std::vector<cfloat> spectrum = random_hermitian(n, 10u);
            for (std::size_t j : {std::size_t{0}, std::size_t{1}, n / 2 - 1, n / 2, n - 2, n - 1}) {
                SCOPED_TRACE("sample " + std::to_string(j));
                std::vector<float> bad = x;
                bad[j] = j % 2 == 0 ? nan : -inf;
                std::vector<cfloat> out(n / 2 + 1, sentinel);
                EXPECT_EQ(plan.forward(bad, out), Status::non_finite_input);
                for (const cfloat& v : out) ASSERT_EQ(v, sentinel);
            }
            for (std::size_t k : {std::size_t{0}, std::size_t{1}, n / 4, n / 2 - 1, n / 2}) {
                for (bool imaginary : {false, true}) {
                    SCOPED_TRACE("bin " + std::to_string(k) + (imaginary ? " imaginary" : " real"));
                    std::vector<cfloat> bad = spectrum;
                    if (imaginary) {
                        bad[k].imag(inf);
                    } else {
                        bad[k].real(nan);
                    }
                    std::vector<float> out(n, -7.0f);
                    EXPECT_EQ(plan.inverse(bad, out), Status::non_finite_input);
                    for (float v : out) ASSERT_EQ(v, -7.0f);
                }
            }
            // Finite values whose transforms overflow.
            const std::vector<float> huge(n, 3e38f);
            std::vector<cfloat> out(n / 2 + 1, sentinel);
            EXPECT_EQ(plan.forward(huge, out), Status::non_finite_output);
            for (const cfloat& v : out) ASSERT_EQ(v, sentinel);
            const std::vector<cfloat> huge_bins(n / 2 + 1, cfloat(3e38f, 0.0f));
            std::vector<float> samples(n, -7.0f);
            EXPECT_EQ(plan.inverse(huge_bins, samples), Status::non_finite_output);
            for (float v : samples) ASSERT_EQ(v, -7.0f);
        }
    }
}

// The in-place forms must agree with the guarded ones in bits and statuses;
// only a non_finite_output failure may leave their output written.
TEST(FastRealFftPlanDirect, SameBitsAndStatusesAsTheGuardedForms) {
    constexpr std::size_t n = 64;
    Plan plan;
    ASSERT_EQ(plan.prepare(n), Status::ok);
    std::vector<float> nan_signal = random_signal(n, 21u);
    nan_signal[n / 2 + 1] = std::numeric_limits<float>::quiet_NaN();
    std::vector<cfloat> not_hermitian = random_hermitian(n, 23u);
    not_hermitian[n / 2].imag(1.0f);
    std::vector<cfloat> nan_bins = random_hermitian(n, 25u);
    nan_bins[3].real(std::numeric_limits<float>::quiet_NaN());
    struct Case {
        const char* name;
        std::vector<float> signal;
        std::vector<cfloat> bins;
    };
    const Case cases[] = {
        {"finite", random_signal(n, 27u), random_hermitian(n, 29u)},
        {"non-finite input", nan_signal, nan_bins},
        {"overflowing result", std::vector<float>(n, 3e38f),
         std::vector<cfloat>(n / 2 + 1, cfloat(3e38f, 0.0f))},
        {"not Hermitian", random_signal(n, 31u), not_hermitian},
        {"wrong sizes", random_signal(n - 2, 33u), random_hermitian(n - 4, 35u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cfloat> guarded_bins(n / 2 + 1, sentinel);
        std::vector<cfloat> direct_bins(n / 2 + 1, sentinel);
        const Status forward = plan.forward(c.signal, guarded_bins);
        EXPECT_EQ(plan.forward_direct(c.signal, direct_bins), forward);
        std::vector<float> guarded_samples(n, -7.0f);
        std::vector<float> direct_samples(n, -7.0f);
        const Status inverse = plan.inverse(c.bins, guarded_samples);
        EXPECT_EQ(plan.inverse_direct(c.bins, direct_samples), inverse);
        if (forward != Status::non_finite_output) {
            EXPECT_EQ(std::memcmp(guarded_bins.data(), direct_bins.data(),
                                  direct_bins.size() * sizeof(cfloat)),
                      0);
        }
        if (inverse != Status::non_finite_output) {
            EXPECT_EQ(std::memcmp(guarded_samples.data(), direct_samples.data(), n * sizeof(float)),
                      0);
        }
    }
}

// A frame read from a ring in two runs, windowed and padded by the plan, must
// be exactly the frame gathered first: splits at even and odd points, either
// run empty, short and full-length frames, on both paths.
TEST(FastRealFftPlanWindowed, TwoRunsGiveTheBitsOfTheGatheredFrame) {
    struct Case {
        std::size_t n;
        std::size_t count;  // samples in both runs together
        std::size_t first;  // of them in the older run
    };
    const Case cases[] = {
        {64, 32, 0},  {64, 32, 32}, {64, 32, 13}, {64, 32, 14}, {64, 31, 7},
        {64, 31, 31}, {64, 1, 1},   {64, 1, 0},   {64, 64, 37}, {4096, 2048, 1001},
        {4096, 1024, 512}, {2, 1, 0}, {2, 2, 1},
    };
    for (bool wide : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(wide ? "wide" : "narrow") + ", n = " + std::to_string(c.n) +
                         ", count = " + std::to_string(c.count) +
                         ", first = " + std::to_string(c.first));
            Plan plan;
            ASSERT_EQ(plan.prepare(c.n), Status::ok);
            plan.use_wide_vectors(wide);
            const std::vector<float> ring = random_signal(c.count, 41u);
            const std::vector<float> window = random_signal(c.count, 43u);
            std::vector<float> gathered(c.n, 0.0f);
            for (std::size_t j = 0; j < c.count; ++j) gathered[j] = ring[j] * window[j];
            std::vector<cfloat> expected(c.n / 2 + 1);
            ASSERT_EQ(plan.forward(gathered, expected), Status::ok);
            // Stale values in the plan's rows must not leak into the padding.
            std::vector<cfloat> out(c.n / 2 + 1, sentinel);
            ASSERT_EQ(plan.forward(random_signal(c.n, 45u), out), Status::ok);
            const std::span<const float> all(ring);
            ASSERT_EQ(plan.forward_windowed(all.first(c.first), all.subspan(c.first), window, out),
                      Status::ok);
            EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(cfloat)), 0);
        }
    }
}

TEST(FastRealFftPlanWindowed, RefusesBadShapesAndOverflowingProducts) {
    constexpr std::size_t n = 32;
    Plan plan;
    std::vector<cfloat> out(n / 2 + 1, sentinel);
    const std::vector<float> ring(16, 1.0f);
    const std::vector<float> window(16, 0.5f);
    const std::span<const float> all(ring);
    EXPECT_EQ(plan.forward_windowed(all.first(4), all.subspan(4), window, out), Status::not_prepared);
    ASSERT_EQ(plan.prepare(n), Status::ok);
    EXPECT_EQ(plan.forward_windowed(all.first(4), all.subspan(5), window, out),
              Status::invalid_argument);
    const std::vector<float> long_ring(n + 2, 1.0f);
    const std::vector<float> long_window(n + 2, 1.0f);
    EXPECT_EQ(plan.forward_windowed(long_ring, {}, long_window, out), Status::invalid_argument);
    std::vector<cfloat> short_out(n / 2, sentinel);
    EXPECT_EQ(plan.forward_windowed(all.first(4), all.subspan(4), window, short_out),
              Status::invalid_argument);
    for (const cfloat& v : out) ASSERT_EQ(v, sentinel);
    // Finite samples and window values whose product is not: in a vector
    // body or the tail of the older run, either side of the straddling pair,
    // in the newer run's body and in a last unpaired sample; on both paths.
    constexpr std::size_t count = 39;
    constexpr std::size_t first = 19;
    ASSERT_EQ(plan.prepare(2 * n), Status::ok);
    std::vector<cfloat> bins(n + 1, sentinel);
    const std::vector<float> gains(count, 4.0f);
    for (bool wide : {false, true}) {
        plan.use_wide_vectors(wide);
        for (std::size_t j : {std::size_t{3}, std::size_t{17}, std::size_t{18}, std::size_t{19},
                              std::size_t{25}, std::size_t{38}}) {
            SCOPED_TRACE(std::string(wide ? "wide" : "narrow") + ", sample " + std::to_string(j));
            std::vector<float> samples(count, 1.0f);
            samples[j] = 3e38f;
            const std::span<const float> runs(samples);
            EXPECT_EQ(plan.forward_windowed(runs.first(first), runs.subspan(first), gains, bins),
                      Status::non_finite_input);
            for (const cfloat& v : bins) ASSERT_EQ(v, sentinel);
        }
    }
}

}  // namespace
}  // namespace veyra::spectral::transforms
