/*
 * Checks the filter through its public surface: configure either installs a complete design or
 * refuses it, and section() then gives the running biquad whose coefficients and per-channel
 * memory the tests read directly. One test compares coefficients with values worked out by hand,
 * another drives sines through the section and measures the gain. The others cover refused
 * controls, stability close to half the sample rate and a redesign while the filter holds signal.
 * Filters are configured before their section is used.
 */
#include "spectral/engine/audition_post_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace veyra::kest::audition_math {
namespace {

// Half of this, 24000 Hz, is the limit that the refusal cases exceed with 30000 Hz and the
// stability test approaches with 23900 Hz.
constexpr float rate = 48000.0f;

using curves::InternalType;
// A high cut passes the lows and a low cut the highs, hence the crossed names.
constexpr InternalType kLowPass = InternalType::high_cut_24db;
constexpr InternalType kHighPass = InternalType::low_cut_24db;
constexpr InternalType kBandPass = InternalType::band_pass;

// Steady-state gain of the running section for a sine at `frequency`,
// measured by correlation over the last tenth of a second.
double measured_gain(ExplicitBiquad& section, double frequency) {
    // Half a second in all. The first 19200 samples are not measured, so the start-up transient
    // and whatever an earlier call left in the section can die away. The 4800 measured samples
    // hold a whole number of cycles for any multiple of 10 Hz, such as 200 cycles at 2000 Hz,
    // which keeps the correlation exact.
    const int total = 24000;
    const int measured = 4800;
    double re = 0.0;
    double im = 0.0;
    for (int i = 0; i < total; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * i / rate;
        const float y = section.process(0, static_cast<float>(std::sin(phase)));
        if (i >= total - measured) {
            re += y * std::sin(phase);
            im += y * std::cos(phase);
        }
    }
    // A sine of amplitude g sums to g * measured / 2 against its own phase; hypot makes the result
    // independent of the phase shift.
    return 2.0 * std::hypot(re, im) / measured;
}

TEST(AuditionPostFilter, BandPassAtAQuarterOfTheRateHasTheTextbookCoefficients) {
    AuditionPostFilter filter;
    ASSERT_TRUE(filter.configure({kBandPass, rate, rate / 4.0f, 1.0f}));
    ASSERT_TRUE(filter.engaged());
    ASSERT_TRUE(filter.valid());
    const Coefficients& c = filter.section()->coefficients;
    // The angular frequency is pi/2, so its cosine is 0 and its sine 1. With q = 1, alpha is 0.5
    // and a0 is 1.5, giving b0 = 0.5 / 1.5 and a2 = (1 - 0.5) / 1.5, both 1/3.
    EXPECT_NEAR(c.b0, 1.0 / 3.0, 1e-7);
    EXPECT_NEAR(c.b1, 0.0, 1e-7);
    EXPECT_NEAR(c.b2, -1.0 / 3.0, 1e-7);
    EXPECT_NEAR(c.a1, 0.0, 1e-7);
    EXPECT_NEAR(c.a2, 1.0 / 3.0, 1e-7);
}

TEST(AuditionPostFilter, EachTypeHasItsShape) {
    // The low- and high-pass are single second-order stages with Q = 0.54 whatever q
    // says, so they read 0.54 at their corner; the band-pass reads 1 at its
    // centre.
    struct Case {
        const char* name;
        InternalType type;
        float q;
        double at_corner;
        double at_100_hz;
        double at_15_khz;
    };
    // The q of 5 on the first two rows would show as a corner gain near 5 if the design used it.
    const Case cases[] = {
        {"low-pass", kLowPass, 5.0f, 0.54, 1.0, 0.0},
        {"high-pass", kHighPass, 5.0f, 0.54, 0.0, 1.0},
        {"band-pass", kBandPass, 2.0f, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        AuditionPostFilter filter;
        ASSERT_TRUE(filter.configure({c.type, rate, 2000.0f, c.q})) << c.name;
        EXPECT_NEAR(measured_gain(*filter.section(), 2000.0), c.at_corner, 0.002) << c.name;
        // The wide tolerance covers the finite slopes: the band-pass with q = 2 still passes about
        // 0.044 at 15 kHz.
        EXPECT_NEAR(measured_gain(*filter.section(), 100.0), c.at_100_hz, 0.08) << c.name;
        EXPECT_NEAR(measured_gain(*filter.section(), 15000.0), c.at_15_khz, 0.08) << c.name;
    }
}

TEST(AuditionPostFilter, RefusalChangesNothing) {
    AuditionPostFilter filter;
    EXPECT_FALSE(filter.configure({kBandPass, rate, 1000.0f, 0.0f}));
    EXPECT_FALSE(filter.engaged());

    ASSERT_TRUE(filter.configure({kBandPass, rate, 1000.0f, 1.0f}));
    // Puts signal into the memory, so that a refusal that cleared it would be noticed.
    filter.section()->process(0, 1.0f);
    // A copy, since section() points at the live filter.
    const ExplicitBiquad before = *filter.section();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        PostFilterControls controls;
    };
    // The two q rows repeat the accepted type and frequency, so only the coefficients and memory
    // can reveal a change there.
    const Case cases[] = {
        {"type 3", {static_cast<InternalType>(3), rate, 1000.0f, 1.0f}},
        {"type 8", {InternalType::bell, rate, 1000.0f, 1.0f}},
        {"type 17", {static_cast<InternalType>(17), rate, 1000.0f, 1.0f}},
        {"q 0", {kBandPass, rate, 1000.0f, 0.0f}},
        {"negative frequency", {kHighPass, rate, -1000.0f, 0.707f}},
        {"NaN rate", {kLowPass, nan, 1000.0f, 0.707f}},
        {"infinite q", {kBandPass, rate, 1000.0f, INFINITY}},
        // Above half the rate the designs are finite but unstable.
        {"low-pass above Nyquist", {kLowPass, rate, 30000.0f, 0.707f}},
        {"high-pass above Nyquist", {kHighPass, rate, 30000.0f, 0.707f}},
        {"band-pass above Nyquist", {kBandPass, rate, 30000.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(filter.configure(c.controls)) << c.name;
        const ExplicitBiquad& now = *filter.section();
        EXPECT_EQ(now.coefficients.b0, before.coefficients.b0) << c.name;
        EXPECT_EQ(now.coefficients.a2, before.coefficients.a2) << c.name;
        EXPECT_EQ(now.z1, before.z1) << c.name;
        EXPECT_EQ(now.z2, before.z2) << c.name;
        EXPECT_EQ(filter.controls().frequency, 1000.0f) << c.name;
        EXPECT_EQ(filter.controls().type, kBandPass) << c.name;
    }
}

TEST(AuditionPostFilter, AcceptedDesignsStayBoundedUpToNearNyquist) {
    for (InternalType type : {kLowPass, kHighPass, kBandPass}) {
        for (float frequency : {20.0f, 1000.0f, 20000.0f, 23900.0f}) {
            AuditionPostFilter filter;
            ASSERT_TRUE(filter.configure({type, rate, frequency, 0.707f}))
                << static_cast<int>(type) << " at " << frequency;
            // An impulse response that has died away after a second.
            float last = filter.section()->process(0, 1.0f);
            // The 20 Hz designs decay slowest, yet fall by far more than the limit within this
            // second; a pole on or outside the unit circle would not.
            for (int i = 0; i < 48000; ++i) {
                last = filter.section()->process(0, 0.0f);
            }
            EXPECT_LT(std::abs(last), 1e-3f) << static_cast<int>(type) << " at " << frequency;
        }
    }
}

TEST(AuditionPostFilter, FirstDesignStartsFromSilenceAndRedesignKeepsTheState) {
    AuditionPostFilter filter;
    ASSERT_TRUE(filter.configure({kLowPass, rate, 1000.0f, 0.707f}));
    EXPECT_EQ(filter.section()->z1[0], 0.0);
    EXPECT_EQ(filter.section()->z2[1], 0.0);
    // Different inputs leave the two channels with different memory, so mixing them up would show.
    for (int i = 0; i < 10; ++i) {
        filter.section()->process(0, 0.5f);
        filter.section()->process(1, -0.25f);
    }
    const auto z1 = filter.section()->z1;
    const auto z2 = filter.section()->z2;
    const double old_b0 = filter.section()->coefficients.b0;

    ASSERT_TRUE(filter.configure({kHighPass, rate, 3000.0f, 0.707f}));
    EXPECT_EQ(filter.section()->z1, z1);
    EXPECT_EQ(filter.section()->z2, z2);
    // Proves that the new design was really installed, so the unchanged memory above is not just
    // the result of a call that did nothing.
    EXPECT_NE(filter.section()->coefficients.b0, old_b0);
    EXPECT_EQ(filter.controls().type, kHighPass);
    EXPECT_EQ(filter.controls().frequency, 3000.0f);
}

}  // namespace
}  // namespace veyra::kest::audition_math
