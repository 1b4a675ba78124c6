/*
 * Computes the combined response of the enabled nodes as points ready to draw. Frequencies are
 * taken at even steps of the graph width, each enabled node's magnitudes are multiplied into a
 * running product, and the product is turned into dB and then into y. The raw values are read by
 * catalogue index through the per-node tables of the layout.
 */
#include "editor/graph/sensitivity_curve.h"

#include <algorithm>
#include <cmath>

#include "design/band_curves.h"
#include "editor/graph/axis_laws.h"
#include "editor/graph/editor_geometry.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest {

namespace {

// A choice parameter's raw value as a menu index in 0..last.
int choiceIndex(float raw, int last) noexcept {
    // NaN would pass through the clamp and has no valid conversion to int; infinities also give
    // the first choice.
    if (!std::isfinite(raw)) return 0;
    return static_cast<int>(std::clamp(std::nearbyint(raw), 0.0f, static_cast<float>(last)));
}

// The end nodes add their slope choice to a base type, while bands 1 to 4 look theirs up in the
// menu table, at index node - 1.
curves::InternalType nodeType(std::span<const float, kParameterCount> raw, int node) noexcept {
    if (node == 0) return static_cast<curves::InternalType>(curves::kLowCutBase + choiceIndex(raw[param::kLowCutSlope], 3));
    if (node == 5) return static_cast<curves::InternalType>(curves::kHighCutBase + choiceIndex(raw[param::kHighCutSlope], 3));
    return curves::publicMenuTypes[choiceIndex(raw[layout::bandType[node - 1]], 5)];
}

}  // namespace

void computeSensitivityCurve(std::span<const float, kParameterCount> raw, double sampleRate, CurvePoints& out) {
    std::array<float, kCurvePointCount> frequencies;
    std::array<double, kCurvePointCount> product;
    for (int k = 0; k < kCurvePointCount; ++k) {
        // The steps are even on screen, not in Hz: k = 80 is the middle of the width, a little
        // above 2 kHz.
        frequencies[k] = static_cast<float>(visual::presentationFrequency(k / 160.0));
        // The neutral factor: with no node enabled the curve is the 0 dB line.
        product[k] = 1.0;
    }

    // The engine designs its node curves at four times the sample rate; the
    // display draws the very same curves.
    const float rate = curves::virtualRate(static_cast<float>(sampleRate), 4);
    std::array<float, kCurvePointCount> magnitudes;
    for (int node = 0; node < layout::kNodeCount; ++node) {
        // A NaN switch value counts as off.
        if (!(raw[layout::nodeOn[node]] >= 0.5f)) continue;
        const curves::InternalType type = nodeType(raw, node);
        // The cut nodes have no entry in bandSens, so the index is formed only for 1 to 4.
        const float gain = node >= 1 && node <= 4 ? raw[layout::bandSens[node - 1]] : 0.0f;
        const curves::Parameters parameters{raw[layout::nodeFreq[node]], gain, raw[layout::nodeQ[node]], rate};
        const curves::Curve curve = curves::generate(type, parameters);
        const curves::GroupedMagnitudeResult result = curves::evaluateGroupedMagnitude(
            curve, type, frequencies, rate, magnitudes, curves::ResponseOptions{0u, gain});
        // A node that fails leaves the product untouched, and the others are still drawn.
        if (result.status != 0) continue;
        // Multiplying magnitudes adds their dB: two nodes at 2.0 give 4.0, about 12 dB.
        for (int k = 0; k < kCurvePointCount; ++k) product[k] *= magnitudes[k];
    }

    const Gdiplus::RectF& g = layout::graphRect;
    for (int k = 0; k < kCurvePointCount; ++k) {
        // The floor of 1e-12, or -240 dB, keeps the logarithm away from 0.
        const double v = 20.0 * std::log10(std::max(product[k], 1e-12));
        // The same k / 160 that chose the frequency gives x, so the points agree with
        // presentationPosition.
        out[k] = Gdiplus::PointF(static_cast<float>(g.X + k * g.Width / 160.0),
                                 static_cast<float>(visual::gainY(v, g.Y, g.Height)));
    }
}

}  // namespace veyra::kest
