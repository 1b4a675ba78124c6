// Curve magnitudes against the analogue prototypes each bilinear stage comes
// from: with the design frequency pre-warped, a stage's response at f equals
// its s-domain prototype at s = j*W, W = tan(pi f / r) / tan(pi f0 / r).
#include "design/band_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using namespace veyra::kest::curves;
using cd = std::complex<double>;

constexpr double kPi = std::numbers::pi;
// Four times 44100, which puts the highest probe, 20000 Hz, far below half the rate, 88200 Hz,
// where the tangent in warp has its pole.
constexpr float kRate = 176400.0f;

// The result is 1 at f == f0 and close to f / f0 when both are small against r: 50 Hz against 100
// Hz gives about 0.5.
double warp(double f, double f0, double r) {
    return std::tan(kPi * f / r) / std::tan(kPi * f0 / r);
}

double db(double magnitude) {
    return 20.0 * std::log10(magnitude);
}

double gain_of(double decibels) {
    return static_cast<float>(std::pow(10.0, decibels / 20.0));
}

// Second-order prototypes; k = 1/Q.
double low_pass(double w, double k) {
    return 1.0 / std::abs(cd(1.0 - w * w, k * w));
}
double high_pass(double w, double k) {
    return w * w / std::abs(cd(1.0 - w * w, k * w));
}
// Takes Q itself, not k = 1/Q as the two functions above do.
double band_pass(double w, double q) {
    return (w / q) / std::abs(cd(1.0 - w * w, w / q));
}
double notch(double w, double q) {
    return std::abs(1.0 - w * w) / std::abs(cd(1.0 - w * w, w / q));
}
// Bell, shelves: A = sqrt(linear gain).
double bell(double w, double linear, double q) {
    // A float argument picks the single-precision square root. At w = 1 the ratio below is (a / q)
    // / (1 / (a * q)) = a * a, the full gain; with a linear gain of 1 numerator and denominator
    // coincide.
    const double a = std::sqrt(static_cast<float>(linear));
    return std::abs(cd(1.0 - w * w, w * a / q)) / std::abs(cd(1.0 - w * w, w / (a * q)));
}
// Goes from a * a, the full gain, at w = 0 to 1 for large w, passing through a, half the decibels,
// at w = 1. high_shelf swaps the two ends.
double low_shelf(double w, double linear, double q) {
    const double a = std::sqrt(static_cast<float>(linear));
    const double m = std::sqrt(a) / q * w;
    return a * std::abs(cd(a - w * w, m)) / std::abs(cd(1.0 - a * w * w, m));
}
double high_shelf(double w, double linear, double q) {
    const double a = std::sqrt(static_cast<float>(linear));
    const double m = std::sqrt(a) / q * w;
    return a * std::abs(cd(1.0 - a * w * w, m)) / std::abs(cd(a - w * w, m));
}

// Evaluates the real curve at one frequency through one-element spans. The status uses EXPECT
// because ASSERT cannot be used in a function that returns a value.
double measure(InternalType type, const Parameters& p, double frequency) {
    const Curve curve = generate(type, p);
    const float f = static_cast<float>(frequency);
    float out = 0.0f;
    const GroupedMagnitudeResult r = evaluateGroupedMagnitude(
        curve, type, std::span<const float>(&f, 1), p.rate, std::span<float>(&out, 1),
        {0u, p.gain_db});
    EXPECT_EQ(r.status, GroupedMagnitudeResult::ok);
    return out;
}

struct Case {
    const char* name;
    InternalType type;
    Parameters parameters;
    std::function<double(double f)> analytic;
    double tolerance_db;
};

// Resonance bell of the cuts: gain (Q - 0.707)/2 + 1 at the corner.
double resonance(double f, double f0, float q, double qr) {
    // Q 0.707 gives gain 1, a neutral bell. Q 10 gives 9.293 / 2 + 1 = 5.6465, about 15 dB; less
    // the 3 dB the cut itself loses at the corner, that leaves the 12 dB expected in
    // ReferencePoints.
    const float linear = (q - 0.707f) * 0.5f + 1.0f;
    return bell(warp(f, f0, kRate), linear, qr);
}

std::vector<Case> cases() {
    // The lambdas copy r through [=]; a reference would dangle, since they are called after this
    // function has returned.
    const double r = kRate;
    std::vector<Case> list;
    list.push_back({"12 dB/oct low cut, Q 0.707", InternalType::low_cut_12db, {100, 0, 0.707f, kRate},
                    [=](double f) { return high_pass(warp(f, 100, r), 1 / 0.707); }, 1e-3});
    list.push_back({"12 dB/oct low cut, Q 10", InternalType::low_cut_12db, {100, 0, 10.0f, kRate},
                    [=](double f) {
                        // The cut keeps Q 0.707 although 10 is requested; the request only sets
                        // the height of the resonance bell, whose own Q is 1 here and 2 for the 24
                        // dB cut.
                        return high_pass(warp(f, 100, r), 1 / 0.707) * resonance(f, 100, 10, 1);
                    },
                    1e-3});
    list.push_back({"24 dB/oct high cut", InternalType::high_cut_24db, {5000, 0, 2.0f, kRate},
                    [=](double f) {
                        const double w = warp(f, 5000, r);
                        // The stage Qs multiply to 0.54 * 1.31 = 0.7074, so the pair is 3 dB down
                        // at the corner before the resonance is applied.
                        return low_pass(w, 1 / 0.54) * low_pass(w, 1 / 1.31) *
                               resonance(f, 5000, 2, 2);
                    },
                    1e-3});
    list.push_back({"48 dB/oct low cut", InternalType::low_cut_48db, {300, 0, 0.707f, kRate},
                    [=](double f) {
                        const double w = warp(f, 300, r);
                        // 0.51 * 0.6 * 0.9 * 2.56 = 0.705, again about -3 dB at the corner. No
                        // resonance factor is needed because Q 0.707 makes it 1.
                        return high_pass(w, 1 / 0.51) * high_pass(w, 1 / 0.6) *
                               high_pass(w, 1 / 0.9) * high_pass(w, 1 / 2.56);
                    },
                    2e-3});
    list.push_back({"6 dB/oct high cut", InternalType::high_cut_6db, {2000, 0, 0.707f, kRate},
                    [=](double f) {
                        // The 6 dB cuts are not pre-warped: the pole is exp(-2 pi f0 / r), about
                        // 0.931 here, and the reference is evaluated directly in z.
                        const double p = std::exp(-2 * kPi * 2000 / r);
                        const cd z1 = std::polar(1.0, -2 * kPi * f / r);
                        return std::abs((1 - p) / (1.0 - p * z1));
                    },
                    1e-3});
    list.push_back({"6 dB/oct low cut", InternalType::low_cut_6db, {2000, 0, 0.707f, kRate},
                    [=](double f) {
                        const double p = std::exp(-2 * kPi * 2000 / r);
                        const cd z1 = std::polar(1.0, -2 * kPi * f / r);
                        // The factor (1 + p) / 2 makes the gain 1 at half the rate, where z1 is
                        // -1.
                        return std::abs((1 + p) / 2 * (1.0 - z1) / (1.0 - p * z1));
                    },
                    1e-3});
    list.push_back({"bell +6 dB", InternalType::bell, {1000, 6, 2, kRate},
                    [=](double f) { return bell(warp(f, 1000, r), gain_of(6), 2); }, 1e-3});
    list.push_back({"bell 0 dB", InternalType::bell, {1000, 0, 2, kRate}, [](double) { return 1.0; }, 1e-5});
    list.push_back({"high shelf -9 dB", InternalType::high_shelf, {3000, -9, 0.7f, kRate},
                    [=](double f) { return high_shelf(warp(f, 3000, r), gain_of(-9), 0.7f); },
                    1e-3});
    list.push_back({"low shelf +4 dB", InternalType::low_shelf, {200, 4, 1.3f, kRate},
                    [=](double f) { return low_shelf(warp(f, 200, r), gain_of(4), 1.3f); }, 1e-3});
    list.push_back({"tilt +6 dB", InternalType::tilt, {1000, 6, 0.707f, kRate},
                    [=](double f) {
                        const double w = warp(f, 1000, r);
                        // At the pivot each shelf contributes half its decibels, -3 and +3, which
                        // cancel to 0 dB.
                        return low_shelf(w, gain_of(-6), 0.707f) *
                               high_shelf(w, gain_of(6), 0.707f);
                    },
                    1e-3});
    list.push_back({"band pass", InternalType::band_pass, {1000, 0, 3, kRate},
                    [=](double f) { return band_pass(warp(f, 1000, r), 3); }, 1e-3});
    list.push_back({"band shelf +8 dB", InternalType::band_shelf, {1000, 8, 1, kRate},
                    [=](double f) {
                        const BandEdges e = bandEdges(1000, 1, kRate);
                        const double lo = warp(f, e.low, r);
                        const double hi = warp(f, e.high, r);
                        // Four shelves in cascade: +4 dB twice at the low edge and -4 dB twice at
                        // the high edge, which tends to +8 dB inside the band and 0 dB on both
                        // sides.
                        const double up = high_shelf(lo, gain_of(4), 0.841);
                        const double down = high_shelf(hi, gain_of(-4), 0.841);
                        return up * up * down * down;
                    },
                    1e-3});
    // Two parallel paths (above the high edge, below the low edge), then the
    // notch in series.
    list.push_back({"band reject", InternalType::band_reject, {1000, 5, 2, kRate},
                    [=](double f) {
                        const BandEdges e = bandEdges(1000, 2, kRate);
                        const double hi = warp(f, e.high, r);
                        const double lo = warp(f, e.low, r);
                        const double k1 = 1 / 0.54;
                        const double k2 = 1 / 1.31;
                        // Squaring stands for running the two-stage cut twice. The two paths are
                        // added as magnitudes, so no phase between them enters, and the 5 dB gain
                        // in the parameters has no part in the expected result.
                        const double upper = std::pow(high_pass(hi, k1) * high_pass(hi, k2), 2);
                        const double lower = std::pow(low_pass(lo, k1) * low_pass(lo, k2), 2);
                        return (upper + lower) * notch(warp(f, 1000, r), 6);
                    },
                    2e-3});
    // Single biquads: alpha = sin / (2 sqrt(q)), i.e. a prototype Q of sqrt(q).
    list.push_back({"single high pass", InternalType::high_pass, {800, 0, 4, kRate},
                    [=](double f) {
                        // The angle is rounded to float first and then turned back into Hz, so the
                        // pre-warp uses the rounded angle rather than exactly 800 Hz.
                        const double f0 = static_cast<float>(800 * 6.2831855f / kRate) * r /
                                          (2 * kPi);
                        return high_pass(warp(f, f0, r), 1 / 2.0);
                    },
                    1e-3});
    list.push_back({"single low pass", InternalType::low_pass, {800, 0, 0.25f, kRate},
                    [=](double f) {
                        const double f0 = static_cast<float>(800 * 6.2831855f / kRate) * r /
                                          (2 * kPi);
                        return low_pass(warp(f, f0, r), 1 / 0.5);
                    },
                    1e-3});
    return list;
}

TEST(CurveMagnitude, MatchesAnaloguePrototypes) {
    const double probes[] = {20, 50, 100, 110, 250, 700, 1300, 2600, 5000, 9000, 15000, 20000};
    for (const Case& c : cases()) {
        for (const double f : probes) {
            const double expected = c.analytic(f);
            const double actual = measure(c.type, c.parameters, f);
            // Below -80 dB an absolute bound replaces the decibel one: the 48 dB low cut at 20 Hz
            // is near (20 / 300)^8 = 4e-10, where a tiny absolute error is many decibels.
            if (expected < 1e-4) {
                EXPECT_NEAR(actual, expected, 1e-6) << c.name << " at " << f << " Hz";
            } else {
                EXPECT_NEAR(db(actual), db(expected), c.tolerance_db)
                    << c.name << " at " << f << " Hz";
            }
        }
    }
}

// Fixed decibel figures, so an error shared by the prototypes and the curves would still show. An
// octave below the corner W is 0.5, and 0.25 / |0.75 + 0.707j| = 0.2425, or -12.3 dB.
TEST(CurveMagnitude, ReferencePoints) {
    struct Point {
        const char* name;
        InternalType type;
        Parameters parameters;
        double frequency;
        double expected_db;
        double tolerance_db;
    };
    const Point points[] = {
        {"low cut Q 0.707 at its corner", InternalType::low_cut_12db, {100, 0, 0.707f, kRate}, 100, -3.0, 0.05},
        {"low cut Q 0.707 an octave down", InternalType::low_cut_12db, {100, 0, 0.707f, kRate}, 50, -12.3, 0.05},
        {"low cut Q 10 at its corner", InternalType::low_cut_12db, {100, 0, 10.0f, kRate}, 100, 12.0, 0.1},
        {"low cut Q 10 just above", InternalType::low_cut_12db, {100, 0, 10.0f, kRate}, 110, 12.0, 0.5},
        {"tilt bottom", InternalType::tilt, {1000, 6, 0.707f, kRate}, 20, -6.0, 0.1},
        {"tilt pivot", InternalType::tilt, {1000, 6, 0.707f, kRate}, 1000, 0.0, 0.01},
        {"tilt top", InternalType::tilt, {1000, 6, 0.707f, kRate}, 20000, 6.0, 0.1},
    };
    for (const Point& p : points) {
        EXPECT_NEAR(db(measure(p.type, p.parameters, p.frequency)), p.expected_db,
                    p.tolerance_db)
            << p.name;
    }
}

// The resonance bell of a cut at its default Q is exactly neutral.
TEST(CurveMagnitude, DefaultQResonanceIsIdentity) {
    const Curve curve = generate(InternalType::low_cut_12db, {100, 0, 0.707f, kRate});
    // Identical numerator and denominator make the response 1 at every frequency. Exact equality
    // is possible because (0.707f - 0.707f) * 0.5f + 1 is exactly 1.
    const RawStage& r = curve.stages[1];
    EXPECT_EQ(r.b0, r.a0);
    EXPECT_EQ(r.b1, r.a1);
    EXPECT_EQ(r.b2, r.a2);
}

TEST(CurveMagnitude, StageResponseOfASimpleDelay) {
    // H = z^-1: unit magnitude, phase -angle.
    const Complex32 h = stageResponse({0, 1, 0, 1, 0, 0}, 0.5f);
    // e^(-0.5j) is 0.8776 - 0.4794j; the sign of the imaginary part tells a delay from an advance.
    EXPECT_NEAR(h.re, std::cos(0.5), 1e-6);
    EXPECT_NEAR(h.im, -std::sin(0.5), 1e-6);
    EXPECT_NEAR(magnitude(h), 1.0f, 1e-6f);
}

}  // namespace
