/*
 * Checks two conversions from settings to engine numbers: display controls to core scalars, and
 * sharpness and selectivity to the filter shape values. Each conversion returns a bool and fills
 * an output argument. The accepting tests compare that output with worked values, while the
 * rejecting tests preload it with a marker that must survive. The tests share only constants, so
 * they can run in any order.
 */
#include "design/control_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using veyra::kest::DetectionMode;
using veyra::kest::primitives::CoreControlScalars;
using veyra::kest::primitives::design_shape;
using veyra::kest::primitives::DisplayRawControls;
using veyra::kest::primitives::ShapeControls;
using veyra::kest::primitives::ShapeDesign;
using veyra::kest::primitives::transform_display_controls;

// Field order is depth, sharpness, selectivity, attack, release, mix, and the cases below fill the
// fields by position.
constexpr DisplayRawControls kFactory{3.0f, 4.6f, 3.6f, 1.0f, 0.0f, 100.0f};
// NaN compares false with everything, so a range check written as x < low || x > high would let it
// through; hence a NaN row for each field.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(TransformDisplayControls, FactorySettings) {
    CoreControlScalars out{};
    ASSERT_TRUE(transform_display_controls(kFactory, out));
    // Depth maps linearly to decibels, with -18 at -32 dB and 18 at 130 dB, so 3 gives 49 + 4.5 *
    // 3 = 62.5 dB and 10^(62.5 / 20) = 1333.52.
    EXPECT_NEAR(out.threshold, 1333.52f, 0.01f);
    EXPECT_NEAR(out.sharpness, 0.46f, 1e-6f);
    EXPECT_NEAR(out.selectivity, 0.36f, 1e-6f);
    // The range 25 to 60000 is crossed geometrically: 1 out of 10 gives 25 * 2400^0.1 = 54.445.
    EXPECT_NEAR(out.attack, 54.445f, 0.001f);
    EXPECT_EQ(out.release, 10.0f);  // pow(0, 1.2) = 0 leaves exactly ln 10
    EXPECT_EQ(out.mix, 1.0f);
}

TEST(TransformDisplayControls, RangeEnds) {
    struct Case {
        const char* name;
        DisplayRawControls in;
        float CoreControlScalars::*field;
        float expected;
        float relative_tolerance;
    };
    const Case cases[] = {
        {"depth -18 is -32 dB", {-18, 0, 0, 0, 0, 0}, &CoreControlScalars::threshold, 0.0251189f, 1e-5f},
        {"depth 18 is 130 dB", {18, 0, 0, 0, 0, 0}, &CoreControlScalars::threshold, 3162279.0f, 1e-5f},
        {"attack 0 is 25", {0, 0, 0, 0, 0, 0}, &CoreControlScalars::attack, 25.0f, 1e-5f},
        {"attack 10 is 60000", {0, 0, 0, 10, 0, 0}, &CoreControlScalars::attack, 60000.0f, 1e-5f},
        {"release 10 is 30000", {0, 0, 0, 0, 10, 0}, &CoreControlScalars::release, 30000.0f, 1e-5f},
        {"release 5 follows the 1.2 power", {0, 0, 0, 0, 5, 0}, &CoreControlScalars::release,
         static_cast<float>(10.0 * std::pow(3000.0, std::pow(0.5, 1.2))), 1e-5f},
        {"mix 50 percent", {0, 0, 0, 0, 0, 50}, &CoreControlScalars::mix, 0.5f, 1e-7f},
    };
    for (const Case& c : cases) {
        CoreControlScalars out{};
        ASSERT_TRUE(transform_display_controls(c.in, out)) << c.name;
        // The tolerance scales with the expected value because the rows span about eight decades;
        // 1e-5 of 3162279 is about 32.
        EXPECT_NEAR(out.*c.field, c.expected, c.expected * c.relative_tolerance) << c.name;
    }
}

TEST(TransformDisplayControls, RejectsOutOfRangeAndLeavesOutputUntouched) {
    struct Case {
        const char* name;
        DisplayRawControls in;
    };
    const Case cases[] = {
        {"depth 18.5", {18.5f, 4.6f, 3.6f, 1, 0, 100}},
        {"depth -18.5", {-18.5f, 4.6f, 3.6f, 1, 0, 100}},
        {"depth NaN", {kNaN, 4.6f, 3.6f, 1, 0, 100}},
        {"depth infinite", {std::numeric_limits<float>::infinity(), 4.6f, 3.6f, 1, 0, 100}},
        {"sharpness NaN", {3, kNaN, 3.6f, 1, 0, 100}},
        {"selectivity NaN", {3, 4.6f, kNaN, 1, 0, 100}},
        {"attack NaN", {3, 4.6f, 3.6f, kNaN, 0, 100}},
        {"release NaN", {3, 4.6f, 3.6f, 1, kNaN, 100}},
        {"mix NaN", {3, 4.6f, 3.6f, 1, 0, kNaN}},
        {"sharpness above 10", {3, 10.01f, 3.6f, 1, 0, 100}},
        {"attack negative", {3, 4.6f, 3.6f, -0.01f, 0, 100}},
        {"release negative subnormal", {3, 4.6f, 3.6f, 1, -1e-40f, 100}},
        {"mix above 100", {3, 4.6f, 3.6f, 1, 0, 100.5f}},
    };
    for (const Case& c : cases) {
        // A threshold is a power of ten and a mix is a fraction, so neither can come out as -7; a
        // surviving -7 shows that nothing was written there.
        CoreControlScalars out{-7, -7, -7, -7, -7, -7};
        EXPECT_FALSE(transform_display_controls(c.in, out)) << c.name;
        EXPECT_EQ(out.threshold, -7.0f) << c.name;
        EXPECT_EQ(out.mix, -7.0f) << c.name;
    }
}

TEST(TransformDisplayControls, AcceptsNegativeZeroAndSubnormals) {
    CoreControlScalars out{};
    // -0.0f compares equal to zero and so lies inside the range, unlike the -1e-40f rejected
    // above.
    EXPECT_TRUE(transform_display_controls({0, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f}, out));
    EXPECT_EQ(out.release, 10.0f);
    EXPECT_TRUE(transform_display_controls({0, 1e-40f, 1e-40f, 1e-40f, 1e-40f, 1e-40f}, out));
}

TEST(DesignShape, EdgeValues) {
    struct Case {
        const char* name;
        ShapeControls in;
        ShapeDesign expected;
        float tolerance;
    };
    const Case cases[] = {
        {"factory soft", {0.46f, 0.36f, DetectionMode::soft}, {150.977f, 13.2695f, 0.855008f, 1600, 360, 1000}, 2e-3f},
        {"factory hard", {0.46f, 0.36f, DetectionMode::hard}, {191.056f, 13.2695f, 0.855008f, 2400, 360, 1000}, 2e-3f},
        {"both zero", {0, 0, DetectionMode::soft}, {15, 9, 0.99f, 1600, 360, 1000}, 1e-4f},
        {"both one hard", {1, 1, DetectionMode::hard}, {1200, 180, 0, 2400, 360, 1000}, 2e-3f},
    };
    for (const Case& c : cases) {
        ShapeDesign out{};
        ASSERT_TRUE(design_shape(c.in, out)) << c.name;
        // The sharpness rate is the largest value compared with a tolerance, so it gets ten times
        // the slack: 0.02 on 150.977 in the factory soft row.
        EXPECT_NEAR(out.sharpness_rate, c.expected.sharpness_rate, c.tolerance * 10) << c.name;
        EXPECT_NEAR(out.selectivity_rate, c.expected.selectivity_rate, c.tolerance) << c.name;
        EXPECT_NEAR(out.high_frequency_exponent, c.expected.high_frequency_exponent, 1e-5f)
            << c.name;
        // The cap follows the mode, 1600 for soft and 2400 for hard; the two values after it are
        // the same in every row.
        EXPECT_EQ(out.sharpness_rate_cap, c.expected.sharpness_rate_cap) << c.name;
        EXPECT_EQ(out.selectivity_rate_cap, 360.0f) << c.name;
        EXPECT_EQ(out.reference_frequency, 1000.0f) << c.name;
    }
}

TEST(DesignShape, RejectsInvalidAndLeavesOutputUntouched) {
    // Each row breaks a single rule. The first one passes a mode value that must be refused, so
    // the mode is validated as well as the numbers.
    const ShapeControls cases[] = {
        {0.5f, 0.5f, static_cast<DetectionMode>(2)}, {1.01f, 0.5f, DetectionMode::soft},
        {0.5f, 1.01f, DetectionMode::soft},           {kNaN, 0.5f, DetectionMode::soft},
        {0.5f, kNaN, DetectionMode::hard},            {-0.01f, 0.5f, DetectionMode::soft},
    };
    for (const ShapeControls& c : cases) {
        ShapeDesign out{-1, -1, -1, -1, -1, -1};
        EXPECT_FALSE(design_shape(c, out));
        EXPECT_EQ(out.sharpness_rate, -1.0f);
        EXPECT_EQ(out.reference_frequency, -1.0f);
    }
}

}  // namespace
