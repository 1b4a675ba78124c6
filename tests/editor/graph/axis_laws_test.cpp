/*
 * Checks the laws that place frequency, gain and reduction on the graph, at tabulated knots,
 * between them and past both ends. Frequency becomes a fraction from 0 to 1 and is turned back
 * again, while gain becomes an offset that grows downwards, so boosts are negative. gainY then
 * puts that offset on the screen between a top and a height. reductionY is compared with gainY at
 * the equivalent line gain, and eqAtY is fed gainY's output to show that it undoes the mapping.
 */
#include "editor/graph/axis_laws.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/graph/editor_geometry.h"

namespace veyra::kest::visual {
namespace {

TEST(FrequencyAxis, PositionsAtKnotsAndBeyondTheEnds) {
    struct Case {
        double frequency;
        double position;
    };
    const Case cases[] = {
        {20, 0.0},          {63, 34.5 / 706},    {125, 73.0 / 706},   {250, 124.5 / 706},
        {500, 187.5 / 706}, {1000, 262.0 / 706}, {2000, 347.5 / 706}, {4000, 443.5 / 706},
        {8000, 550.0 / 706}, {16000, 667.0 / 706}, {20000, 1.0},
        {19.99, 0.0},       {5, 0.0},            {0, 0.0},            {-100, 0.0},
        {NAN, 0.0},         {20000.5, 1.0},      {96000, 1.0},        {INFINITY, 1.0},
    };
    // Out-of-range input is held at the nearer end, and NaN counts as the low end, so the result
    // stays finite whatever arrives.
    for (const Case& c : cases)
        EXPECT_NEAR(presentationPosition(c.frequency), c.position, 1e-12) << "f = " << c.frequency;
}

TEST(FrequencyAxis, PositionRisesBetweenKnots) {
    // Starts below the lowest position, 0 at 20 Hz, so the strict comparison also holds on the
    // first pass.
    double previous = -1.0;
    for (double f = 20.0; f <= 20000.0; f *= 1.01) {
        const double p = presentationPosition(f);
        EXPECT_GT(p, previous) << "f = " << f;
        previous = p;
    }
}

TEST(FrequencyAxis, FrequencyOfPositionRoundTrips) {
    for (int i = 0; i <= 1000; ++i) {
        // Steps evenly in log frequency, from 20 Hz at i = 0 through about 632 Hz at 500 to 20 kHz
        // at 1000. The error is judged as a ratio for the same reason.
        const double f = 20.0 * std::pow(1000.0, i / 1000.0);
        const double back = presentationFrequency(presentationPosition(f));
        EXPECT_NEAR(back / f, 1.0, 1e-9) << "f = " << f;
    }
}

TEST(FrequencyAxis, PositionsOutsideTheGraphClampToItsEnds) {
    EXPECT_NEAR(presentationFrequency(-0.5), 20.0, 20.0 * 1e-12);
    EXPECT_NEAR(presentationFrequency(2.0), 20000.0, 20000.0 * 1e-12);
    EXPECT_NEAR(presentationFrequency(NAN), 20.0, 20.0 * 1e-12);
}

TEST(GainAxis, KnotsAndLinearExtensions) {
    struct Case {
        double v;
        double g;
    };
    // Past the last knots the end secant carries on: -96 is 78 dB beyond -18 at 61 / 6 per dB,
    // which adds 793 to 241.5.
    const Case cases[] = {
        {-18, 241.5}, {-12, 180.5}, {-6, 96.5}, {0, 0.0}, {6, -91.0}, {12, -161.5}, {18, -207.5},
        {-24, 241.5 + 61.0}, {-96, 241.5 + 78.0 * 61.0 / 6.0}, {24, -207.5 - 46.0}, {30, -207.5 - 92.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(gainAxis(c.v), c.g, 1e-9) << "v = " << c.v;
}

TEST(GainAxis, ContinuousAtTheEndsOfTheSpline) {
    for (const double edge : {-18.0, 18.0}) {
        EXPECT_NEAR(gainAxis(edge - 1e-9), gainAxis(edge + 1e-9), 1e-6) << edge;
    }
    // The knot slopes hold inside: a small step away from 0 dB.
    EXPECT_NEAR((gainAxis(1e-6) - gainAxis(-1e-6)) / 2e-6, -15.611555555555553, 1e-5);
}

TEST(GainAxis, ZeroDecibelsSitsOnTheZeroLine) {
    EXPECT_DOUBLE_EQ(gainY(0.0, 38.0, 512.0), layout::kZeroDbY);
    EXPECT_NEAR(gainY(18.0, 38.0, 512.0), 75.5, 0.1);
    EXPECT_NEAR(gainY(-18.0, 38.0, 512.0), 512.5, 0.1);
}

TEST(ReductionAxis, ReductionIsSixTimesMagnified) {
    struct Case {
        float reduction;
        float range;
        double lineDb;
    };
    // The line gain is -6 * reduction * 18 / range, so 1 dB at range 9 lands on -12. Negative
    // reduction is held at 0.
    const Case cases[] = {
        {0.0f, 18.0f, 0.0},   {1.0f, 18.0f, -6.0}, {2.0f, 18.0f, -12.0}, {3.0f, 18.0f, -18.0},
        {-2.0f, 18.0f, 0.0},  {1.0f, 9.0f, -12.0}, {4.0f, 18.0f, -24.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(reductionY(c.reduction, c.range, 38.0f, 512.0f), gainY(c.lineDb, 38.0, 512.0), 1e-4)
            << "reduction " << c.reduction << " range " << c.range;
    }
}

TEST(ReductionAxis, ValueAtYInvertsTheGainAxis) {
    for (double v = -18.0; v <= 18.0; v += 0.125) {
        const float y = static_cast<float>(gainY(v, 38.0, 512.0));
        EXPECT_NEAR(eqAtY(y, 18.0f, 38.0f, 512.0f), v, 1e-5) << "v = " << v;
    }
    // Another range scales the value: the y of +6 dB reads as +3 at range 9.
    EXPECT_NEAR(eqAtY(static_cast<float>(gainY(6.0, 38.0, 512.0)), 9.0f, 38.0f, 512.0f), 3.0, 1e-5);
}

TEST(ReductionAxis, ValueAtYStopsAtTheBisectionBracket) {
    // Screen y grows downwards, so a far negative y gives the largest gain.
    EXPECT_NEAR(eqAtY(-1e6f, 18.0f, 38.0f, 512.0f), 96.0, 1e-3);
    EXPECT_NEAR(eqAtY(1e6f, 18.0f, 38.0f, 512.0f), -96.0, 1e-3);
}

}  // namespace
}  // namespace veyra::kest::visual
