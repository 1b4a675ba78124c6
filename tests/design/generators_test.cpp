/*
 * Checks the coefficient generators against stored values, refused inputs and buffer bounds.
 * Display or shape controls first pass through their own transforms, whose results fill a
 * SpatialDesign or TemporalDesign; a generator then writes one entry per bin into a span the
 * caller owns and reports success as a bool. The tests share no state: each builds its design anew
 * through the helpers, so a change to a helper moves the expected numbers of several tests at
 * once.
 */
#include "design/control_transform.h"
#include "design/generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace veyra::kest::primitives;
using veyra::kest::DetectionMode;

// NaN compares false with everything, so a range check written as value <= 0 would let it through.
// The rejection tables use it to catch that.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Factory Sharpness 4.6 / Selectivity 3.6 in soft mode at 44.1 kHz with a
// 4096-point transform (2049 bins, frame 2048).
ShapeDesign factory_shape() {
    // Expectations here are EXPECT and not ASSERT because ASSERT needs a function returning void.
    // If the design fails, the test is marked failed but still goes on with the zeroed shape.
    ShapeDesign shape{};
    EXPECT_TRUE(design_shape({0.46f, 0.36f, DetectionMode::soft}, shape));
    return shape;
}

// The fields are filled by position and are all floats, so two swapped values would still compile
// and only show up as wrong gains. The bin count is passed as a float too.
SpatialDesign sharpness_design(const ShapeDesign& shape) {
    return {2049.0f, shape.sharpness_rate, shape.reference_frequency, 44100.0f,
            shape.high_frequency_exponent, shape.sharpness_rate_cap};
}

// Differs from the sharpness design only in the rate and its cap; reference, sample rate and
// exponent are common to both.
SpatialDesign selectivity_design(const ShapeDesign& shape) {
    return {2049.0f, shape.selectivity_rate, shape.reference_frequency, 44100.0f,
            shape.high_frequency_exponent, shape.selectivity_rate_cap};
}

// The two coefficients of a bin are tied together: feedback is gain minus 1. At sharpness bin 100
// the gain 0.32929 gives a feedback of -0.67071. Gains fall as the bin number rises.
TEST(SpatialCoefficients, FactoryDesignsAt44k) {
    const ShapeDesign shape = factory_shape();
    struct Case {
        const char* name;
        SpatialDesign design;
        std::size_t bin;
        float gain;
    };
    const Case cases[] = {
        {"sharpness bin 1", sharpness_design(shape), 1, 0.98777f},
        {"sharpness bin 100", sharpness_design(shape), 100, 0.32929f},
        {"sharpness bin 2048", sharpness_design(shape), 2048, 0.03215f},
        {"selectivity bin 1", selectivity_design(shape), 1, 0.57449f},
        {"selectivity bin 100", selectivity_design(shape), 100, 0.03626f},
    };
    for (const Case& c : cases) {
        std::vector<SpatialCoefficient> out(2049);
        ASSERT_TRUE(generate_spatial_coefficients(c.design, out)) << c.name;
        EXPECT_EQ(out[0].gain, 1.0f) << c.name;
        EXPECT_EQ(out[0].feedback, 0.0f) << c.name;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs its own check. It follows from
        // the formula: -(1 - 1) is negative zero.
        EXPECT_TRUE(std::signbit(out[0].feedback)) << c.name;
        EXPECT_NEAR(out[c.bin].gain, c.gain, 2e-5f) << c.name;
        EXPECT_NEAR(out[c.bin].feedback, -(1.0f - c.gain), 2e-5f) << c.name;
    }
}

TEST(SpatialCoefficients, ShortSpans) {
    const SpatialDesign design = sharpness_design(factory_shape());
    // The 5s are not valid results, so reading 1 and 0 afterwards proves the single element was
    // written. An empty span counts as success with nothing to do.
    SpatialCoefficient one[1] = {{5.0f, 5.0f}};
    ASSERT_TRUE(generate_spatial_coefficients(design, one));
    EXPECT_EQ(one[0].gain, 1.0f);
    EXPECT_EQ(one[0].feedback, 0.0f);
    EXPECT_TRUE(generate_spatial_coefficients(design, std::span<SpatialCoefficient>{}));
}

TEST(SpatialCoefficients, RejectsInvalidDesigns) {
    const SpatialDesign good = sharpness_design(factory_shape());
    struct Case {
        const char* name;
        // A pointer to member lets each row spoil exactly one field of a good design, so a refusal
        // can only come from that field.
        float SpatialDesign::*field;
        float value;
    };
    const Case cases[] = {
        {"zero scaled bins", &SpatialDesign::scaled_bin_count, 0.0f},
        {"NaN reference", &SpatialDesign::reference_frequency, kNaN},
        {"zero sample rate", &SpatialDesign::sample_rate, 0.0f},
        {"infinite cap", &SpatialDesign::rate_cap, std::numeric_limits<float>::infinity()},
        {"negative rate", &SpatialDesign::rate, -1.0f},
        {"NaN exponent", &SpatialDesign::high_frequency_exponent, kNaN},
    };
    for (const Case& c : cases) {
        SpatialDesign design = good;
        design.*c.field = c.value;
        std::vector<SpatialCoefficient> out(2049);
        EXPECT_FALSE(generate_spatial_coefficients(design, out)) << c.name;
    }
    // Finite inputs whose reference-to-bin ratio overflows single precision.
    SpatialDesign overflowing = good;
    // Both values pass a finite and positive check on their own, but 3e38 divided by 1e-3 is 3e41,
    // beyond the float limit of about 3.4e38. The generator therefore has to check the derived
    // ratio as well.
    overflowing.reference_frequency = 3e38f;
    overflowing.sample_rate = 1e-3f;
    std::vector<SpatialCoefficient> out(2049);
    EXPECT_FALSE(generate_spatial_coefficients(overflowing, out));
}

TemporalDesign factory_temporal(DetectionMode mode) {
    CoreControlScalars core{};
    EXPECT_TRUE(transform_display_controls({3.0f, 4.6f, 3.6f, 1.0f, 0.0f, 100.0f}, core));
    // Only attack and release are taken from the transformed controls. The rest is the frame
    // layout: 2048 samples per frame, overlap 4 and 2049 bins.
    return {core.attack, core.release, mode, 44100.0, 2048, 4, 2049};
}

TEST(TemporalCoefficients, FactorySoftAt44k) {
    std::vector<TemporalCoefficients> out(2049);
    ASSERT_TRUE(generate_temporal_coefficients(factory_temporal(DetectionMode::soft), out));
    EXPECT_NEAR(out[0].attack_pole, 0.5196f, 1e-4f);
    EXPECT_NEAR(out[0].release_pole, 0.00381f, 1e-5f);
    EXPECT_NEAR(out[2048].attack_pole, 0.02468f, 1e-5f);
    // Pole and step must add up to 1, which lets a constant input settle at its own level. At bin
    // 0 the attack pole 0.5196 leaves a step of 0.4804. First, middle and last bins are sampled.
    for (const std::size_t k : {std::size_t{0}, std::size_t{700}, std::size_t{2048}}) {
        EXPECT_NEAR(out[k].attack_step, 1.0f - out[k].attack_pole, 1e-7f);
        EXPECT_NEAR(out[k].release_step, 1.0f - out[k].release_pole, 1e-7f);
    }
}

// Hard mode lengthens both times, so every pole keeps more of the past.
TEST(TemporalCoefficients, HardModeIsSlower) {
    std::vector<TemporalCoefficients> soft(2049);
    std::vector<TemporalCoefficients> hard(2049);
    ASSERT_TRUE(generate_temporal_coefficients(factory_temporal(DetectionMode::soft), soft));
    ASSERT_TRUE(generate_temporal_coefficients(factory_temporal(DetectionMode::hard), hard));
    for (const std::size_t k : {std::size_t{0}, std::size_t{100}, std::size_t{2048}}) {
        EXPECT_GT(hard[k].attack_pole, soft[k].attack_pole) << k;
        EXPECT_GT(hard[k].release_pole, soft[k].release_pole) << k;
    }
}

TEST(TemporalCoefficients, RejectsInvalidDesigns) {
    struct Case {
        const char* name;
        TemporalDesign design;
        std::size_t length;
    };
    const TemporalDesign good = factory_temporal(DetectionMode::soft);
    // Copies the good design before changing it, so the rows stay independent of each other.
    auto with = [&](auto change) {
        TemporalDesign d = good;
        change(d);
        return d;
    };
    // The length is a separate column because the span is checked against the bin count: 2048
    // elements cannot hold 2049 bins. The row with -1 bins uses length 0, so that no span is too
    // short for it in plain arithmetic and the negative count itself is tested.
    const Case cases[] = {
        {"span shorter than bins", good, 2048},
        {"zero attack", with([](TemporalDesign& d) { d.attack = 0.0f; }), 2049},
        {"NaN release", with([](TemporalDesign& d) { d.release = kNaN; }), 2049},
        {"mode 2", with([](TemporalDesign& d) { d.mode = static_cast<DetectionMode>(2); }), 2049},
        {"zero frame size", with([](TemporalDesign& d) { d.frame_size = 0; }), 2049},
        {"zero overlap", with([](TemporalDesign& d) { d.overlap = 0; }), 2049},
        {"negative bins", with([](TemporalDesign& d) { d.bins = -1; }), 0},
        {"infinite sample rate",
         with([](TemporalDesign& d) { d.sample_rate = std::numeric_limits<double>::infinity(); }),
         2049},
        {"attack overflowing its cap", with([](TemporalDesign& d) { d.attack = 1e38f; }), 2049},
    };
    for (const Case& c : cases) {
        std::vector<TemporalCoefficients> out(c.length);
        EXPECT_FALSE(generate_temporal_coefficients(c.design, out)) << c.name;
    }
    // Zero bins is a valid request, unlike -1, and needs no storage.
    TemporalDesign empty = good;
    empty.bins = 0;
    EXPECT_TRUE(generate_temporal_coefficients(empty, std::span<TemporalCoefficients>{}));
}

TEST(BaseSelectivityProfile, FiveBins) {
    float out[5] = {};
    ASSERT_TRUE(generate_base_selectivity_profile(out));
    // The curve runs from 0.5 to 0.8 in shrinking steps, about 0.102 first and 0.054 last, so a
    // straight line, with 0.65 in the middle, would fail. One bin is refused, whereas the spatial
    // generator accepts it.
    const float expected[5] = {0.5f, 0.60242f, 0.68142f, 0.74575f, 0.8f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(out[i], expected[i], 2e-5f) << i;
    }
    float one[1] = {};
    EXPECT_FALSE(generate_base_selectivity_profile(one));
}

// The exponent falls from the lowest bin to the highest, fastest near the bottom: it loses almost
// 1.9 in the first 11 bins. Bin 11 lies at 11 * 44100 / 4096, about 118 Hz.
TEST(SensitivityFrequencyExponents, LogisticAt44k) {
    std::vector<float> out(2049);
    ASSERT_TRUE(generate_sensitivity_frequency_exponents(44100.0, out));
    EXPECT_NEAR(out[0], 6.6797f, 1e-4f);
    EXPECT_NEAR(out[11], 4.827f, 1e-3f);
    EXPECT_NEAR(out[2048], 1.3f, 1e-5f);
    float one[1] = {};
    EXPECT_FALSE(generate_sensitivity_frequency_exponents(44100.0, one));
    EXPECT_FALSE(generate_sensitivity_frequency_exponents(0.0, out));
    EXPECT_FALSE(generate_sensitivity_frequency_exponents(std::nan(""), out));
}

// Each generator gets a window into a larger buffer; the guard cells around
// it must survive.
TEST(Generators, WriteOnlyInsideTheirSpan) {
    // The guard lies outside the value ranges expected above, so a stray write cannot match it by
    // chance.
    constexpr float kGuard = -123.0f;
    std::vector<float> floats(2049 + 2, kGuard);
    const std::span<float> inner(floats.data() + 1, 2049);
    ASSERT_TRUE(generate_base_selectivity_profile(inner));
    EXPECT_EQ(floats.front(), kGuard);
    EXPECT_EQ(floats.back(), kGuard);
    // Reusing the window is fine because the guards were just found intact.
    ASSERT_TRUE(generate_sensitivity_frequency_exponents(44100.0, inner));
    EXPECT_EQ(floats.front(), kGuard);
    EXPECT_EQ(floats.back(), kGuard);

    std::vector<SpatialCoefficient> spatial(2049 + 2, {kGuard, kGuard});
    ASSERT_TRUE(generate_spatial_coefficients(sharpness_design(factory_shape()),
                                              std::span(spatial.data() + 1, 2049)));
    EXPECT_EQ(spatial.front().gain, kGuard);
    EXPECT_EQ(spatial.back().feedback, kGuard);

    std::vector<TemporalCoefficients> temporal(2049 + 2, {kGuard, kGuard, kGuard, kGuard});
    ASSERT_TRUE(generate_temporal_coefficients(factory_temporal(DetectionMode::soft),
                                               std::span(temporal.data() + 1, 2049)));
    EXPECT_EQ(temporal.front().attack_pole, kGuard);
    EXPECT_EQ(temporal.back().release_step, kGuard);
}

}  // namespace
