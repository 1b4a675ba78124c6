/*
 * Tests a plan that turns a magnitude on n/2+1 bins and a taper of n/2 values into the spectrum of
 * a tapered minimum-phase filter. A plan is prepared with two sizes that must agree, and process
 * is then judged by its status and, where it succeeds, by its output. Several tests send that
 * output through the reference inverse FFT in impulse_response and compare taps with a known FIR
 * or a zero-phase filter. The last comparisons run equal inputs through a second plan built on the
 * reference FFT, including inputs that overflow midway.
 */
#include "spectral/transforms/minimum_phase_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "spectral/transforms/real_fft_plan.h"

namespace veyra::spectral::transforms {
namespace {

using cfloat = std::complex<float>;
using cdouble = std::complex<double>;
using MinPhase = v2::MinimumPhasePlan<float>;

// A finite marker that equals itself, so a plain comparison shows whether a failed call wrote to
// the output; a NaN would compare unequal even when untouched.
const cfloat sentinel{-7.0f, 7.0f};

// |DFT_n(h)| on the n/2+1 bins, in double.
std::vector<float> magnitude_of(const std::vector<double>& h, std::size_t n) {
    std::vector<float> m(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        cdouble sum = 0;
        for (std::size_t j = 0; j < h.size(); ++j) {
            const double theta = -2.0 * std::numbers::pi * double(j * k) / double(n);
            sum += h[j] * cdouble(std::cos(theta), std::sin(theta));
        }
        m[k] = static_cast<float>(std::abs(sum));
    }
    return m;
}

// Taps of a filter given by its n/2+1 bins. The reference inverse refuses an imaginary part in bin
// 0 or n/2, so this call also checks that the plan left both real. The checks are EXPECT because
// gtest's ASSERT returns without a value and compiles only in void functions.
std::vector<float> impulse_response(const std::vector<cfloat>& spectrum, std::size_t n) {
    RealFftPlan<float> plan;
    EXPECT_EQ(plan.prepare(n), Status::ok);
    std::vector<float> h(n);
    EXPECT_EQ(plan.inverse(spectrum, h), Status::ok);
    return h;
}

// Each case starts from a plan already prepared at 8, so a refusal can be seen to keep the old
// size and leave the plan usable. Differing sizes are reported before either is judged: 3 with 4
// is unsupported, while 3 with 3 reaches the power-of-two rule and is an invalid argument.
TEST(MinimumPhasePlanPrepare, SizesMustAgreeAndFollowTheFftRules) {
    struct Case {
        std::size_t n;
        std::size_t second;
        Status expected;
    };
    const Case cases[] = {
        {64, 64, Status::ok},
        {2, 2, Status::ok},
        {16, 32, Status::unsupported},
        {3, 4, Status::unsupported},
        {3, 3, Status::invalid_argument},
        {0, 0, Status::invalid_argument},
        {std::size_t{1} << 21, std::size_t{1} << 21, Status::invalid_argument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + ", " + std::to_string(c.second));
        MinPhase plan;
        ASSERT_EQ(plan.prepare(8, 8), Status::ok);
        EXPECT_EQ(plan.prepare(c.n, c.second), c.expected);
        const std::size_t size = c.expected == Status::ok ? c.n : 8;
        EXPECT_EQ(plan.size(), size);
        const std::vector<float> flat(size / 2 + 1, 1.0f);
        const std::vector<float> taper(size / 2, 1.0f);
        std::vector<cfloat> out(size / 2 + 1);
        EXPECT_EQ(plan.process(flat, taper, out), Status::ok);
    }
}

// Rows with two faults fix the order of the checks: the unprepared row also has wrong sizes, and
// the short magnitude comes with an empty taper yet gives invalid_argument, not missing_input. An
// empty taper gets its own status once the other spans fit.
TEST(MinimumPhasePlanProcess, StatusesInOrderAndOutputUntouchedOnFailure) {
    constexpr std::size_t n = 16;
    constexpr std::size_t bins = n / 2 + 1;
    const std::vector<float> flat(bins, 1.0f);
    const std::vector<float> taper(n / 2, 1.0f);
    const std::vector<float> short_mag(bins - 1, 1.0f);
    const std::vector<float> empty;
    // Both helpers return a changed copy, which must be kept in a named local: Case stores only
    // spans, and a span on a temporary would dangle by the time process reads it.
    auto mag_with = [&](std::size_t k, float v) {
        std::vector<float> m = flat;
        m[k] = v;
        return m;
    };
    auto taper_with = [&](std::size_t k, float v) {
        std::vector<float> t = taper;
        t[k] = v;
        return t;
    };
    const auto nan_mag = mag_with(3, std::numeric_limits<float>::quiet_NaN());
    const auto inf_taper = taper_with(n / 2 - 1, std::numeric_limits<float>::infinity());
    // The plan is expected to add 1e-6 to each magnitude before it needs a positive value, so
    // -1e-6 lands on zero and fails at the output stage, while a plain 0 becomes 1e-6 and passes.
    const auto at_minus_offset = mag_with(4, -1e-6f);
    const auto negative = mag_with(bins - 1, -0.5f);
    const auto zero = mag_with(0, 0.0f);
    const auto short_taper = std::vector<float>(n / 2 - 1, 1.0f);

    struct Case {
        const char* name;
        bool prepared;
        std::span<const float> magnitude;
        std::span<const float> taper;
        std::size_t output_size;
        Status expected;
    };
    const Case cases[] = {
        {"unprepared", false, short_mag, empty, 0, Status::not_prepared},
        {"magnitude too short", true, short_mag, empty, bins, Status::invalid_argument},
        {"output too short", true, flat, taper, bins - 1, Status::invalid_argument},
        {"null magnitude", true, std::span<const float>(static_cast<const float*>(nullptr), bins), taper, bins,
         Status::invalid_argument},
        {"empty taper, other spans valid", true, flat, empty, bins, Status::missing_input},
        {"taper too short", true, flat, short_taper, bins, Status::invalid_argument},
        {"NaN magnitude", true, nan_mag, inf_taper, bins, Status::non_finite_input},
        {"infinite taper", true, flat, inf_taper, bins, Status::non_finite_input},
        {"magnitude of -1e-6 leaves no positive value", true, at_minus_offset, taper, bins,
         Status::non_finite_output},
        {"negative magnitude", true, negative, taper, bins, Status::non_finite_output},
        {"zero magnitude is accepted", true, zero, taper, bins, Status::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MinPhase plan;
        if (c.prepared) {
            ASSERT_EQ(plan.prepare(n, n), Status::ok);
        }
        std::vector<cfloat> out(c.output_size, sentinel);
        EXPECT_EQ(plan.process(c.magnitude, c.taper, out), c.expected);
        if (c.expected != Status::ok) {
            for (const cfloat& v : out) EXPECT_EQ(v, sentinel);
        }
    }
}

TEST(MinimumPhasePlanProcess, FlatMagnitudeGivesAnImpulseScaledByTheTapersFirstValue) {
    constexpr std::size_t n = 64;
    for (float first : {1.0f, 0.5f}) {
        SCOPED_TRACE("taper[0] = " + std::to_string(first));
        MinPhase plan;
        ASSERT_EQ(plan.prepare(n, n), Status::ok);
        const std::vector<float> flat(n / 2 + 1, 1.0f);
        std::vector<float> taper(n / 2);
        // The taper falls in a line from first to first/32 at j = 31. A flat magnitude has its
        // response in tap 0 alone, so only taper[0] may count; a shift by one would give 0.484
        // instead of 0.5.
        for (std::size_t j = 0; j < n / 2; ++j) taper[j] = first * (1.0f - float(j) / float(n / 2));
        std::vector<cfloat> out(n / 2 + 1);
        ASSERT_EQ(plan.process(flat, taper, out), Status::ok);
        for (std::size_t k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(out[k].real(), first, 1e-5f) << "bin " << k;
            EXPECT_NEAR(out[k].imag(), 0.0f, 1e-5f) << "bin " << k;
        }
        const std::vector<float> h = impulse_response(out, n);
        EXPECT_NEAR(h[0], first, 1e-5f);
        for (std::size_t j = 1; j < n; ++j) EXPECT_NEAR(h[j], 0.0f, 1e-5f) << "tap " << j;
    }
}

// A short FIR whose zeros lie inside the unit circle is its own minimum-phase
// version; its time reverse has the same magnitude but is maximum-phase. From
// the magnitude alone the plan must recover the minimum-phase taps.
TEST(MinimumPhasePlanProcess, RecoversKnownMinimumPhaseFirFromItsMagnitude) {
    struct Case {
        const char* name;
        std::vector<double> minimum_phase;
    };
    const Case cases[] = {
        {"one zero at -0.5", {1.0, 0.5}},
        {"complex zero pair of radius 0.71", {1.0, -1.2, 0.5}},
        {"three zeros", {0.8, 0.3, -0.2, 0.05}},
    };
    constexpr std::size_t n = 128;
    MinPhase plan;
    ASSERT_EQ(plan.prepare(n, n), Status::ok);
    const std::vector<float> taper(n / 2, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For {1.0, 0.5} the reverse is {0.5, 1.0}, with its zero at -2 instead of -0.5. Both have
        // magnitude 1.5 at bin 0 and 0.5 at bin n/2, so the input holds no hint of which one it
        // came from.
        const std::vector<double> reversed(c.minimum_phase.rbegin(), c.minimum_phase.rend());
        const std::vector<float> magnitude = magnitude_of(reversed, n);
        std::vector<cfloat> out(n / 2 + 1);
        ASSERT_EQ(plan.process(magnitude, taper, out), Status::ok);
        const std::vector<float> h = impulse_response(out, n);
        for (std::size_t j = 0; j < n; ++j) {
            const double expected = j < c.minimum_phase.size() ? c.minimum_phase[j] : 0.0;
            EXPECT_NEAR(h[j], expected, 1e-4) << "tap " << j;
        }
    }
}

// Of all causal filters with one magnitude, the minimum-phase one has the
// most energy in every leading stretch of taps. The zero-phase filter of the
// same magnitude, made causal by a delay of n/2, is the comparison.
TEST(MinimumPhasePlanProcess, EnergyIsConcentratedAtTheStartComparedWithZeroPhase) {
    constexpr std::size_t n = 256;
    constexpr std::size_t bins = n / 2 + 1;
    // A resonance-like peak and a notch on a gentle tilt.
    std::vector<float> magnitude(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        // x runs from 0 at bin 0 to 1 at bin n/2. The peak brings the gain to 4 * 0.94 = 3.76 at x
        // = 0.2, and the notch takes it down to 0.1 * 0.82 = 0.082 at x = 0.6, so the gain stays
        // above zero.
        const double x = double(k) / double(bins - 1);
        const double peak = 3.0 * std::exp(-std::pow((x - 0.2) / 0.03, 2.0));
        const double notch = 0.9 * std::exp(-std::pow((x - 0.6) / 0.05, 2.0));
        magnitude[k] = static_cast<float>((1.0 + peak) * (1.0 - notch) * (1.0 - 0.3 * x));
    }
    const std::vector<float> taper(n / 2, 1.0f);
    MinPhase plan;
    ASSERT_EQ(plan.prepare(n, n), Status::ok);
    std::vector<cfloat> out(bins);
    ASSERT_EQ(plan.process(magnitude, taper, out), Status::ok);
    const std::vector<float> minimum = impulse_response(out, n);

    std::vector<cfloat> zero_phase_spectrum(bins);
    // The 1e-6 that the plan adds goes in here too, so both filters are built from one magnitude.
    // Zero imaginary parts make the response symmetric around tap 0, with its negative times
    // wrapped to the end of the buffer.
    for (std::size_t k = 0; k < bins; ++k) zero_phase_spectrum[k] = {magnitude[k] + 1e-6f, 0.0f};
    const std::vector<float> zero_phase = impulse_response(zero_phase_spectrum, n);
    std::vector<float> delayed_zero_phase(n);
    // Rotation by n/2 = 128 moves tap 0 to 128 and the wrapped tap 255, which is time -1, to 127.
    // The response becomes causal and keeps its energy.
    for (std::size_t j = 0; j < n; ++j) delayed_zero_phase[(j + n / 2) % n] = zero_phase[j];

    double total_min = 0.0;
    double total_zero = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        total_min += double(minimum[j]) * minimum[j];
        total_zero += double(delayed_zero_phase[j]) * delayed_zero_phase[j];
    }
    // Same magnitude within the truncation effect, hence about the same energy.
    EXPECT_NEAR(total_min / total_zero, 1.0, 0.02);

    double partial_min = 0.0;
    double partial_zero = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        partial_min += double(minimum[k]) * minimum[k];
        partial_zero += double(delayed_zero_phase[k]) * delayed_zero_phase[k];
        // Each running sum is divided by its own total because truncation lets the totals differ
        // slightly. Both ratios end at 1, where the 1e-6 absorbs rounding.
        EXPECT_GE(partial_min / total_min + 1e-6, partial_zero / total_zero) << "first " << k + 1 << " taps";
    }
    // Most of the energy arrives in the first few taps, not around the delay.
    double head = 0.0;
    for (std::size_t j = 0; j < 8; ++j) head += double(minimum[j]) * minimum[j];
    EXPECT_GT(head / total_min, 0.5);
    // Causal: nothing beyond n/2 taps.
    for (std::size_t j = n / 2 + 1; j < n; ++j) EXPECT_NEAR(minimum[j], 0.0f, 1e-5f) << "tap " << j;
    // Its magnitude is the requested one.
    for (std::size_t k = 0; k < bins; ++k) {
        EXPECT_NEAR(std::abs(out[k]), magnitude[k], 0.02f * magnitude[k] + 1e-3f) << "bin " << k;
    }
}

TEST(MinimumPhasePlanProcess, SizeTwoHasNoFoldingAndOneTaperValue) {
    MinPhase plan;
    ASSERT_EQ(plan.prepare(2, 2), Status::ok);
    const std::vector<float> magnitude{1.0f, 0.5f};
    const std::vector<float> taper{1.0f};
    std::vector<cfloat> out(2, sentinel);
    ASSERT_EQ(plan.process(magnitude, taper, out), Status::ok);
    // h = [(m0 + m1)/2, (m0 - m1)/2]; the taper keeps only the first tap.
    const float h0 = ((1.0f + 1e-6f) + (0.5f + 1e-6f)) / 2.0f;
    // Here h0 = (1.000001 + 0.500001) / 2 = 0.750001. A lone tap at 0 has a flat spectrum, so both
    // bins equal it; had the second tap of 0.25 survived, they would be back at 1.0 and 0.5.
    EXPECT_NEAR(out[0].real(), h0, 1e-6f);
    EXPECT_NEAR(out[1].real(), h0, 1e-6f);
    EXPECT_EQ(out[0].imag(), 0.0f);
    EXPECT_EQ(out[1].imag(), 0.0f);
}

// The plug-in builds its filters with the fast FFT; the reference FFT gives
// the same filters within float rounding, at the sizes the engine uses and
// at small ones, where the fast plan's passes run only their scalar edges.
TEST(MinimumPhasePlanProcess, FastAndReferenceTransformsGiveTheSameFilter) {
    for (std::size_t n : {std::size_t{4}, std::size_t{8}, std::size_t{16}, std::size_t{64},
                          std::size_t{4096}, std::size_t{16384}}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::size_t bins = n / 2 + 1;
        std::vector<float> magnitude(bins);
        for (std::size_t k = 0; k < bins; ++k) {
            // Gains between 0 and 1 with deep, narrow cuts, as the detector makes them.
            const double x = double(k) / double(bins - 1);
            // The eighth power narrows the cuts: the gain is 1 where the sine is 0 and 0.001 where
            // it is 1 or -1, which happens a dozen times as x goes from 0 to 1.
            magnitude[k] = static_cast<float>(1.0 - 0.999 * std::pow(std::sin(37.0 * x), 8.0));
        }
        std::vector<float> taper(n / 2);
        for (std::size_t j = 0; j < n / 2; ++j) {
            taper[j] = static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * double(j) / double(n / 2)));
        }
        MinPhase fast;
        v2::MinimumPhasePlan<float, RealFftPlan<float>> reference;
        ASSERT_EQ(fast.prepare(n, n), Status::ok);
        ASSERT_EQ(reference.prepare(n, n), Status::ok);
        std::vector<cfloat> a(bins);
        std::vector<cfloat> b(bins);
        ASSERT_EQ(fast.process(magnitude, taper, a), Status::ok);
        ASSERT_EQ(reference.process(magnitude, taper, b), Status::ok);
        for (std::size_t k = 0; k < bins; ++k) {
            // The tolerance is absolute, which suits gains of at most 1. ASSERT stops at the first
            // bad bin instead of listing up to 8193 of them at the largest size.
            ASSERT_NEAR(a[k].real(), b[k].real(), 2e-5f) << "bin " << k;
            ASSERT_NEAR(a[k].imag(), b[k].imag(), 2e-5f) << "bin " << k;
        }
    }
}

// Failures past the input checks come from overflow inside the steps: the
// impulse response of huge gains, its product with a huge taper, or the
// spectrum of a tapered response that fits while its sum does not. The fast
// plan must report each as the reference plan does, and leave the output.
TEST(MinimumPhasePlanProcess, OverflowInsideTheStepsIsReportedAsByTheReference) {
    constexpr std::size_t n = 64;
    constexpr std::size_t bins = n / 2 + 1;
    const std::vector<float> unit_taper(n / 2, 1.0f);
    const std::vector<float> huge_taper(n / 2, 3e38f);
    const std::vector<float> large_taper(n / 2, 1e38f);
    // |DFT| of the two taps (0.6, 0.6): a minimum-phase pair, recovered as it is.
    const std::vector<float> pair = magnitude_of({0.6, 0.6}, n);
    struct Case {
        const char* name;
        std::vector<float> magnitude;
        // A reference, so it must name one of the vectors above, which outlive the cases;
        // magnitude is held by value and may be built from a temporary.
        const std::vector<float>& taper;
        Status expected;
    };
    // Float ends near 3.4e38. A tap of 100 times 3e38 is already infinite when it reaches the
    // forward transform, hence the input status. The two taps of 0.6 become 1.8e38 each and fit,
    // but bin 0 needs 3.6e38. A single tap of 1e38 gives about 1e38 in every bin and passes.
    const Case cases[] = {
        {"huge gains overflow the impulse response", std::vector<float>(bins, 3e38f), unit_taper,
         Status::non_finite_output},
        {"a huge taper overflows the taps", std::vector<float>(bins, 100.0f), huge_taper,
         Status::non_finite_input},
        {"tapered taps fit, their sum does not", pair, huge_taper, Status::non_finite_output},
        {"a large taper on a small filter fits", std::vector<float>(bins, 1.0f), large_taper,
         Status::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MinPhase fast;
        v2::MinimumPhasePlan<float, RealFftPlan<float>> reference;
        ASSERT_EQ(fast.prepare(n, n), Status::ok);
        ASSERT_EQ(reference.prepare(n, n), Status::ok);
        std::vector<cfloat> out(bins, sentinel);
        std::vector<cfloat> reference_out(bins, sentinel);
        EXPECT_EQ(fast.process(c.magnitude, c.taper, out), c.expected);
        EXPECT_EQ(reference.process(c.magnitude, c.taper, reference_out), c.expected);
        if (c.expected != Status::ok) {
            for (const cfloat& v : out) ASSERT_EQ(v, sentinel);
        }
    }
}

TEST(MinimumPhasePlanRealTime, ProcessDoesNotAllocate) {
    constexpr std::size_t n = 4096;
    MinPhase plan;
    ASSERT_EQ(plan.prepare(n, n), Status::ok);
    std::vector<float> magnitude(n / 2 + 1, 0.25f);
    magnitude[100] = 0.0f;
    const std::vector<float> taper(n / 2, 1.0f);
    std::vector<cfloat> out(n / 2 + 1);
    // The scope opens after prepare and after every buffer is built, so it counts what process
    // alone allocates. The zero at bin 100 takes the run through the 1e-6 offset as well.
    veyra::testing::AllocationScope scope;
    EXPECT_EQ(plan.process(magnitude, taper, out), Status::ok);
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
}  // namespace veyra::spectral::transforms
