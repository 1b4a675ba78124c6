// What every real FFT plan promises alike: the sizes it takes, the statuses
// it returns and their order, the exact spectra of the simple signals, and no
// allocation after `prepare`. Each plan's own accuracy tests stay in its file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "allocation_counter.h"
#include "fft_test_signals.h"
#include "spectral/transforms/fast_real_fft_plan.h"
#include "spectral/transforms/real_fft_plan.h"

namespace veyra::spectral::transforms {
namespace {

using test::random_signal;
using cfloat = std::complex<float>;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
const cfloat sentinel{-7.0f, 7.0f};

// The fixture holds no state: each test builds its own plan of type TypeParam. A case added here
// runs for each type listed in Plans, so its tolerances have to hold for both.
template <typename Plan>
class EveryRealFftPlan : public ::testing::Test {};

using Plans = ::testing::Types<RealFftPlan<float>, FastRealFftPlan<float>>;

// Gives the suites readable names instead of an index. Whatever is not the reference plan is
// called Fast, so a third type in Plans needs a branch here to be told apart.
struct PlanName {
    template <typename Plan>
    static std::string GetName(int) {
        return std::is_same_v<Plan, RealFftPlan<float>> ? "Reference" : "Fast";
    }
};

TYPED_TEST_SUITE(EveryRealFftPlan, Plans, PlanName);

// Each case starts from a plan prepared at 16, so a refused call can be seen to keep that size.
// The refused values probe each part of the rule: 1 is a power of two but too small, 6 lies in
// range but is no power of two, and 2^21 is a power of two but too large. Larger accepted sizes,
// up to max_size, are run by the round-trip test.
TYPED_TEST(EveryRealFftPlan, PrepareAcceptsOnlyPowersOfTwoFromTwoTo2Pow20AndKeepsSizeOnRefusal) {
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
        TypeParam plan;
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

TYPED_TEST(EveryRealFftPlan, RoundTripReproducesInputAtEverySize) {
    // One plan is prepared again for each size, so anything wrongly kept from a smaller size would
    // spoil the next round trip.
    TypeParam plan;
    for (std::size_t n = 2; n <= TypeParam::max_size; n *= 2) {
        SCOPED_TRACE("n = " + std::to_string(n));
        ASSERT_EQ(plan.prepare(n), Status::ok);
        const std::vector<float> x = random_signal(n, 7u);
        std::vector<cfloat> bins(n / 2 + 1);
        std::vector<float> y(n);
        ASSERT_EQ(plan.forward(x, bins), Status::ok);
        ASSERT_EQ(plan.inverse(bins, y), Status::ok);
        double worst = 0.0;
        for (std::size_t j = 0; j < n; ++j) worst = std::max(worst, std::abs(double(y[j]) - double(x[j])));
        // Rounding error grows with the number of passes, about log2(n): the bound is about 5.8e-7
        // at n = 2 and about 9.6e-6 at n = 2^20.
        EXPECT_LE(worst, 4.0 * std::numeric_limits<float>::epsilon() * std::log2(double(n)) + 1e-7);
    }
}

TYPED_TEST(EveryRealFftPlan, ImpulseAndConstantHaveTheirTextbookSpectra) {
    for (std::size_t n : {2u, 4u, 8u, 32u, 64u, 4096u, 1u << 16}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        TypeParam plan;
        ASSERT_EQ(plan.prepare(n), Status::ok);
        std::vector<cfloat> bins(n / 2 + 1);

        std::vector<float> impulse(n, 0.0f);
        impulse[0] = 1.0f;
        ASSERT_EQ(plan.forward(impulse, bins), Status::ok);
        for (std::size_t k = 0; k <= n / 2; ++k) {
            // Exact equality can be asked for because just one sample is nonzero and its factor is
            // 1. A part of -0 still passes, as it compares equal to 0.
            EXPECT_EQ(bins[k], cfloat(1.0f, 0.0f)) << "bin " << k;
        }

        // A delay of one sample: bin k is e^(-2 pi i k/n), which exposes any
        // imprecision of the twiddles at large n.
        std::vector<float> delayed(n, 0.0f);
        delayed[1] = 1.0f;
        ASSERT_EQ(plan.forward(delayed, bins), Status::ok);
        // The edge bins are left out, so n = 2 has nothing to compare here. For n = 8, bin 1 is
        // about (0.7071, -0.7071). ASSERT ends the test at the first miss instead of printing up
        // to 32767 bins at n = 65536.
        for (std::size_t k = 1; k < n / 2; ++k) {
            const double theta = -2.0 * std::numbers::pi * double(k) / double(n);
            ASSERT_NEAR(bins[k].real(), std::cos(theta), 1e-6) << "bin " << k;
            ASSERT_NEAR(bins[k].imag(), std::sin(theta), 1e-6) << "bin " << k;
        }

        const std::vector<float> ones(n, 1.0f);
        ASSERT_EQ(plan.forward(ones, bins), Status::ok);
        // A sum of ones stays a whole number, at most 65536 here, which float holds exactly, so
        // bin 0 is compared without tolerance. The other bins are sums that cancel, hence a bound
        // that grows with n, to about 0.066 at the largest.
        EXPECT_EQ(bins[0], cfloat(static_cast<float>(n), 0.0f));
        for (std::size_t k = 1; k <= n / 2; ++k) {
            EXPECT_NEAR(std::abs(bins[k]), 0.0f, 1e-6f * static_cast<float>(n)) << "bin " << k;
        }
    }
}

// Rows with two faults fix the order: preparation, then sizes and null pointers, then finite
// input, then the result. The unprepared row also has wrong sizes, and the NaN input with an
// output one bin short must report the size.
TYPED_TEST(EveryRealFftPlan, ForwardStatusesInOrderAndOutputUntouchedOnFailure) {
    // The fast plan takes its vector paths at 32 and its scalar ones at 8.
    for (std::size_t n : {std::size_t{8}, std::size_t{32}}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        std::vector<float> good(n, 0.5f);
        std::vector<float> short_in(n - 1, 0.5f);
        std::vector<float> with_inf = good;
        with_inf[5] = inf;
        std::vector<float> with_nan = good;
        with_nan[0] = nan;
        std::vector<float> last_nan = good;
        // A vectorized check could miss the end of the array or treat the sign bit differently, so
        // this NaN sits at n - 1 and is negated.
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
            TypeParam plan;
            if (c.prepared) {
                ASSERT_EQ(plan.prepare(n), Status::ok);
            }
            std::vector<cfloat> out(c.output_size, sentinel);
            // The null span keeps the right length, so the pointer alone is at fault.
            std::span<cfloat> out_span = c.null_output
                                             ? std::span<cfloat>(static_cast<cfloat*>(nullptr), c.output_size)
                                             : std::span<cfloat>(out);
            EXPECT_EQ(plan.forward(c.input, out_span), c.expected);
            // No row expects ok, so the output must be untouched in each of them, even when the
            // overflow shows up only in the computed result.
            for (const cfloat& v : out) EXPECT_EQ(v, sentinel);
        }
    }
}

TYPED_TEST(EveryRealFftPlan, InverseStatusesInOrderAndOutputUntouchedOnFailure) {
    for (std::size_t n : {std::size_t{8}, std::size_t{32}}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::size_t bins = n / 2 + 1;
        const std::vector<cfloat> good(bins, cfloat(1.0f, 0.0f));
        std::vector<cfloat> short_in(bins - 1, cfloat(1.0f, 0.0f));
        // Returns a copy with one bin replaced. The copies are kept in named locals because Case
        // holds spans, which do not keep their data alive.
        auto with = [&](std::size_t k, cfloat v) {
            std::vector<cfloat> b = good;
            b[k] = v;
            return b;
        };
        const auto nan_and_not_hermitian = with(0, cfloat(1.0f, nan));
        const auto inf_middle = with(2, cfloat(inf, 0.0f));
        const auto nan_last = with(n / 2, cfloat(nan, 0.0f));
        // The edge bins must be exactly real: there is no tolerance, and even 1e-30 beside 1 is
        // refused.
        const auto tiny_imag_dc = with(0, cfloat(1.0f, 1e-30f));
        const auto imag_nyquist = with(n / 2, cfloat(1.0f, -2.0f));
        // At n = 8 the first sample would be 8 * 3e38 / 8 = 3e38, which fits, but the sum before
        // the division is 2.4e39, beyond float, and the plans must report that.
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
            TypeParam plan;
            if (c.prepared) {
                ASSERT_EQ(plan.prepare(n), Status::ok);
            }
            std::vector<float> out(c.output_size, -7.0f);
            EXPECT_EQ(plan.inverse(c.input, out), c.expected);
            for (float v : out) EXPECT_EQ(v, -7.0f);
        }
    }
}

TYPED_TEST(EveryRealFftPlan, InverseAcceptsNegativeZeroEdgeImaginaryParts) {
    for (std::size_t n : {std::size_t{2}, std::size_t{16}}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        TypeParam plan;
        ASSERT_EQ(plan.prepare(n), Status::ok);
        std::vector<cfloat> bins(n / 2 + 1, cfloat(0.0f, 0.0f));
        // -0 equals 0 in a comparison but has its sign bit set, so a check made on the bits would
        // refuse these bins. With bin 0 alone nonzero, each sample is 2/n: 1 for n = 2 and 0.125
        // for n = 16.
        bins[0] = cfloat(2.0f, -0.0f);
        bins[n / 2] = cfloat(0.0f, -0.0f);
        std::vector<float> y(n);
        ASSERT_EQ(plan.inverse(bins, y), Status::ok);
        for (float v : y) EXPECT_FLOAT_EQ(v, 2.0f / static_cast<float>(n));
    }
}

TYPED_TEST(EveryRealFftPlan, ForwardAndInverseDoNotAllocate) {
    constexpr std::size_t n = 1024;
    TypeParam plan;
    ASSERT_EQ(plan.prepare(n), Status::ok);
    const std::vector<float> x = random_signal(n, 3u);
    std::vector<cfloat> bins(n / 2 + 1);
    std::vector<float> y(n);
    // The signal, bins and output are allocated before the scope opens, so the count covers the
    // two transforms alone.
    veyra::testing::AllocationScope scope;
    EXPECT_EQ(plan.forward(x, bins), Status::ok);
    EXPECT_EQ(plan.inverse(bins, y), Status::ok);
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
}  // namespace veyra::spectral::transforms
