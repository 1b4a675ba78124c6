/*
 * Converts frequencies and gains to graph positions and back with piecewise cubics. Both frequency
 * functions search one shared knot table for a segment; the forward one evaluates its cubic and
 * the inverse one solves it for the segment parameter. All gain functions rest on gainAxis: gainY
 * scales its result to the graph, reductionY feeds it a magnified negative value, and eqAtY
 * inverts it by halving an interval.
 */
#include "editor/graph/axis_laws.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace veyra::kest::visual {

namespace {

// The frequency axis: knots at ln f, positions as pixel columns of a
// 706-wide scale, and slopes dp/d(ln f).
struct FrequencyPresentation {
    static constexpr int kKnots = 11;
    std::array<double, kKnots> x{};
    std::array<double, kKnots> p{};
    std::array<double, kKnots> m{};

    FrequencyPresentation() {
        constexpr std::array<double, kKnots> hz{20, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000, 20000};
        constexpr std::array<double, kKnots> column{0.0,   34.5,  73.0,  124.5, 187.5, 262.0,
                                                    347.5, 443.5, 550.0, 667.0, 706.0};
        m = {0.042589115443522826, 0.056936212606899794, 0.09060984919608743, 0.11580895036095462,
             0.139506344051761,    0.16270550171215428,  0.18482493067085912, 0.20634580628893445,
             0.22785458685218962,  0.24397438635809993,  0.24755720197062078};
        for (int k = 0; k < kKnots; ++k) {
            x[k] = std::log(hz[k]);
            p[k] = column[k] / 706.0;
        }
        p[kKnots - 1] = 1.0;
    }

    // The segment's cubic in Horner form: p(c) + t (a1 + t (a2 + t a3)).
    struct Cubic {
        double p0, a1, a2, a3;
        double at(double t) const noexcept { return p0 + t * (a1 + t * (a2 + t * a3)); }
        // The derivative by t, not by ln f, as the Newton step in presentationFrequency works in
        // t.
        double slope(double t) const noexcept { return a1 + t * (2.0 * a2 + t * 3.0 * a3); }
    };

    // Here t runs from 0 to 1 across the segment, so the slopes per ln f are multiplied by its
    // width h. At t = 1 the terms add up to p[c] + delta, the next knot, which joins the segments
    // without a jump.
    Cubic cubic(int c) const noexcept {
        const double h = x[c + 1] - x[c];
        const double delta = p[c + 1] - p[c];
        return {p[c], h * m[c], 3.0 * delta - h * (2.0 * m[c] + m[c + 1]),
                -2.0 * delta + h * (m[c] + m[c + 1])};
    }
};

// The table is built on the first call and then shared by all later ones.
const FrequencyPresentation& presentation() {
    static const FrequencyPresentation instance;
    return instance;
}

struct GainKnot {
    double g;
    double slope;
};

// G and dG/dv at -18, -12, ..., +18 dB.
constexpr std::array<GainKnot, 7> kGainKnots{{
    {241.5, -8.25},
    {180.5, -11.779310344827586},
    {96.5, -14.969529085872576},
    {0.0, -15.611555555555553},
    {-91.0, -13.241486068111454},
    {-161.5, -9.278969957081545},
    {-207.5, -5.625},
}};

}  // namespace

double presentationPosition(double frequency) noexcept {
    const FrequencyPresentation& fp = presentation();
    // NaN falls to the 20 Hz end with the low frequencies.
    const double a = frequency >= 20.0 ? std::log(std::min(frequency, 20000.0)) : fp.x[0];
    // Stopping at 9, the last of ten segments, keeps c + 1 inside the table. A value on an inner
    // knot belongs to the segment on its left: 1000 Hz gives c = 4 and t = 1, so the result is 262
    // / 706, about 0.371.
    int c = 0;
    while (c < 9 && a > fp.x[c + 1]) ++c;
    const double t = (a - fp.x[c]) / (fp.x[c + 1] - fp.x[c]);
    return fp.cubic(c).at(t);
}

double presentationFrequency(double position) noexcept {
    const FrequencyPresentation& fp = presentation();
    // NaN fails the comparison and becomes 0, the 20 Hz end.
    const double p = position >= 0.0 ? std::min(position, 1.0) : 0.0;
    int c = 0;
    while (c < 9 && p > fp.p[c + 1]) ++c;
    const FrequencyPresentation::Cubic cubic = fp.cubic(c);

    // Newton on the segment's cubic, kept inside a bisection bracket.
    double low = 0.0;
    double high = 1.0;
    // The first guess treats the segment as a straight line.
    double t = (p - fp.p[c]) / (fp.p[c + 1] - fp.p[c]);
    for (int step = 0; step < 12; ++step) {
        const double error = cubic.at(t) - p;
        if (std::abs(error) < 1e-13) break;
        // The position rises with t, so the sign of the error tells which side of the root t is
        // on.
        if (error < 0.0)
            low = t;
        else
            high = t;
        // A step that leaves the bracket, or is not finite, fails the test below and the midpoint
        // is used instead.
        const double next = t - error / cubic.slope(t);
        t = next > low && next < high ? next : 0.5 * (low + high);
    }
    const double h = fp.x[c + 1] - fp.x[c];
    return std::exp(fp.x[c] + h * std::clamp(t, 0.0, 1.0));
}

double gainAxis(double v) noexcept {
    // NaN takes the first branch and stays NaN.
    if (!(v > -18.0)) return 241.5 - (61.0 / 6.0) * (v + 18.0);
    // Both straight tails start from the value of the end knot, so there is no jump: +24 dB gives
    // -207.5 - 46 = -253.5.
    if (v >= 18.0) return -207.5 - (23.0 / 3.0) * (v - 18.0);
    // The limit of 5 is needed because v + 18 can round up to 36 for a v just under 18, which
    // would give 6 and read past the last knot. For v = -3, k is 2 and t is 0.5, and the result is
    // about 48.7.
    const int k = std::min(static_cast<int>((v + 18.0) / 6.0), 5);
    const double t = (v - (-18.0 + 6.0 * k)) / 6.0;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h00 = 2.0 * t3 - 3.0 * t2 + 1.0;
    const double h10 = t3 - 2.0 * t2 + t;
    const double h01 = 3.0 * t2 - 2.0 * t3;
    const double h11 = t3 - t2;
    const GainKnot& a = kGainKnots[k];
    const GainKnot& b = kGainKnots[k + 1];
    // The knot slopes are per dB and a segment spans 6 dB, hence the factor 6.
    return h00 * a.g + h10 * 6.0 * a.slope + h01 * b.g + h11 * 6.0 * b.slope;
}

// With top 38 and height 512, +18 dB gives 38 + 512 * 38.5 / 526, about 75.5.
double gainY(double valueDb, double top, double height) noexcept {
    return top + height * (gainAxis(valueDb) + 246.0) / 526.0;
}

float reductionY(float reductionDb, float range, float top, float height) noexcept {
    const double r = reductionDb > 0.0f ? reductionDb : 0.0;
    // On top of 18 / range, each dB of reduction counts as 6 dB of the axis: 3 dB at range 18
    // becomes -18, which lands at y of about 512.5 in the editor. The range must not be 0.
    const double v = r * -6.0 * 18.0 / range;
    return static_cast<float>(gainY(v, top, height));
}

// Relies on y falling as the value rises, which holds for a positive range and height. A y beyond
// the reach of the bracket ends up at about -96 or +96 instead of failing.
float eqAtY(float y, float range, float top, float height) noexcept {
    float low = -96.0f;
    float high = 96.0f;
    for (int step = 0; step < 40; ++step) {
        const float h = 0.5f * (low + high);
        const float g = static_cast<float>(gainAxis(h * 18.0f / range));
        const float yh = top + height * (g + 246.0f) / 526.0f;
        // y grows downwards as the value falls.
        if (yh > y)
            low = h;
        else
            high = h;
    }
    return 0.5f * (low + high);
}

}  // namespace veyra::kest::visual
