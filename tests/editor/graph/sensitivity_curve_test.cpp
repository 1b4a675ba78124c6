/*
 * Checks the white curve that shows the combined response of bands and cuts. A test edits raw
 * parameter values, has the curve computed for a sample rate, and compares point heights with
 * those the gain axis gives for the expected decibels. Point 0 lies at the graph's left edge and
 * point 160 at its right, so these two read the response at 20 Hz and 20 kHz.
 */
#include "editor/graph/sensitivity_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "editor/graph/axis_laws.h"
#include "editor/graph/editor_geometry.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest {
namespace {

class SensitivityCurve : public ::testing::Test {
protected:
    // Starts from the factory values with the node switches off. Parameters a test does not set
    // keep their factory value, so a factory change can reach these tests.
    SensitivityCurve() {
        std::memcpy(raw.data(), factory_raw_state(), sizeof(float) * kParameterCount);
        for (const std::size_t on : layout::nodeOn) raw[on] = 0.0f;
    }

    float yOf(double db) const { return static_cast<float>(visual::gainY(db, 38.0, 512.0)); }

    RawState raw{};
    CurvePoints points{};
};

TEST_F(SensitivityCurve, FlatOnTheZeroLineWithEveryNodeOff) {
    computeSensitivityCurve(raw, 48000.0, points);
    for (int k = 0; k < kCurvePointCount; ++k) {
        EXPECT_FLOAT_EQ(points[k].X, 226.0f + k * 774.0f / 160.0f) << k;
        EXPECT_FLOAT_EQ(points[k].Y, static_cast<float>(layout::kZeroDbY)) << k;
    }
}

TEST_F(SensitivityCurve, BellReachesItsSensitivityAtItsFrequency) {
    // Band 2 as a bell centred on curve point 80.
    const std::size_t band = 1;
    raw[param::band_on(band)] = 1.0f;
    // Position 0.5 is point 80 of 160, so the peak falls exactly on a computed point.
    raw[param::band_freq(band)] = static_cast<float>(visual::presentationFrequency(0.5));
    raw[param::band_sens(band)] = 9.0f;
    raw[param::band_q(band)] = 2.0f;
    raw[param::band_mode(band)] = 1.0f;
    computeSensitivityCurve(raw, 48000.0, points);
    EXPECT_NEAR(points[80].Y, yOf(9.0), 0.5);
    EXPECT_NEAR(points[0].Y, yOf(0.0), 0.5);
    EXPECT_NEAR(points[160].Y, yOf(0.0), 0.5);
    // Smaller y is higher up, so no point may rise above the peak.
    for (int k = 0; k < kCurvePointCount; ++k) EXPECT_GE(points[k].Y, points[80].Y - 1e-3f) << k;
}

TEST_F(SensitivityCurve, CutsAndSensitivitiesMultiply) {
    raw[param::kLowCutOn] = 1.0f;
    raw[param::kLowCutFreq] = 1000.0f;
    raw[param::kLowCutSlope] = 3.0f;
    raw[param::band_on(0)] = 1.0f;
    raw[param::band_sens(0)] = -6.0f;
    raw[param::band_mode(0)] = 3.0f;  // high shelf
    raw[param::band_freq(0)] = 2000.0f;
    computeSensitivityCurve(raw, 48000.0, points);
    // Far below the cut, the curve leaves the graph; far above it and the
    // shelf, the shelf's gain is all that is left.
    EXPECT_GT(points[0].Y, yOf(-30.0));
    // At 20 kHz the cut passes nearly everything, so its factor is close to 1 and -6 dB remains.
    EXPECT_NEAR(points[160].Y, yOf(-6.0), 0.5);
}

TEST_F(SensitivityCurve, ModeMenuPicksTheShelfSide) {
    struct Case {
        float mode;
        double lowEnd;
        double highEnd;
    };
    // Mode 0 shelves the low end and 3 the high end. 2.6 must act as 3, so the value is rounded
    // and not truncated.
    const Case cases[] = {{0.0f, -6.0, 0.0}, {3.0f, 0.0, -6.0}, {2.6f, 0.0, -6.0}};
    for (const Case& c : cases) {
        raw[param::band_on(2)] = 1.0f;
        raw[param::band_freq(2)] = 1000.0f;
        raw[param::band_sens(2)] = -6.0f;
        raw[param::band_mode(2)] = c.mode;
        computeSensitivityCurve(raw, 44100.0, points);
        EXPECT_NEAR(points[0].Y, yOf(c.lowEnd), 0.5) << "mode " << c.mode;
        EXPECT_NEAR(points[160].Y, yOf(c.highEnd), 0.5) << "mode " << c.mode;
    }
}

TEST_F(SensitivityCurve, SteeperCutSlopeFallsFurther) {
    raw[param::kHighCutOn] = 1.0f;
    raw[param::kHighCutFreq] = 1000.0f;
    float previous = 0.0f;
    // Point 100 is at 100 / 160 = 441.25 / 706, just short of the 4 kHz knot at 443.5 / 706. Each
    // steeper slope must lower it by more than 20 units, while the 20 Hz end stays on the zero
    // line.
    for (const float slope : {0.0f, 1.0f, 2.0f, 3.0f}) {
        raw[param::kHighCutSlope] = slope;
        computeSensitivityCurve(raw, 48000.0, points);
        EXPECT_NEAR(points[0].Y, yOf(0.0), 0.5) << slope;
        // Point 100 lies about two octaves above the cut.
        EXPECT_GT(points[100].Y, previous + 20.0f) << slope;
        previous = points[100].Y;
    }
}

}  // namespace
}  // namespace veyra::kest
