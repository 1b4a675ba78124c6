/*
 * Turns the reductions of a spectrum packet into a closed shape in two steps. The outline step
 * yields points whose x strictly rises, and the path step depends on that order because it divides
 * by the distance between neighbours. The caller owns both results, and each step clears its own
 * before filling it.
 */
#include "editor/graph/reduction_area.h"

#include <algorithm>

#include "editor/graph/axis_laws.h"
#include "editor/graph/editor_geometry.h"

namespace veyra::kest {

namespace {

constexpr float kBottom = 550.0f;

}  // namespace

void reductionOutline(const SpectrumPacket& displayed, std::vector<Gdiplus::PointF>& out) {
    out.clear();
    // The caps keep the indices in range whatever counts the packet carries.
    const std::size_t bins = std::min<std::size_t>(displayed.binCount, kDisplayBins);
    const std::size_t channels = std::min<std::size_t>(displayed.channelCount, 2);
    const Gdiplus::RectF& g = layout::graphRect;
    const float zeroLine = static_cast<float>(layout::kZeroDbY);
    for (std::size_t i = 0; i < bins; ++i) {
        const float f = displayed.frequency[i];
        // Written as a negation so that a NaN frequency is skipped too.
        if (!(f >= 50.0f && f <= 20000.0f)) continue;
        // Starting at 0 makes negative or NaN reductions, or a packet without channels, count as
        // no reduction.
        float r = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) r = std::max(r, displayed.reductionDb[c][i]);
        const float x = static_cast<float>(g.X + g.Width * visual::presentationPosition(f));
        // At this scale the bottom is reached at about 3.6 dB; deeper reductions lie flat on it.
        const float y = std::clamp(visual::reductionY(r, 18.0f, g.Y, g.Height), zeroLine, kBottom);
        // Equal frequencies would give a vertical secant and no slope.
        if (!out.empty() && !(x > out.back().X)) {
            // y grows downwards, so the larger one is the deeper reduction.
            out.back().Y = std::max(out.back().Y, y);
            continue;
        }
        out.emplace_back(x, y);
    }
    if (!out.empty() && out.front().X > layout::plotRect.X)
        out.insert(out.begin(), Gdiplus::PointF(layout::plotRect.X, out.front().Y));
}

void reductionAreaPath(std::span<const Gdiplus::PointF> p, Gdiplus::GraphicsPath& path) {
    path.Reset();
    const std::size_t n = p.size();
    if (n < 2) return;

    // Tangents: the harmonic mean of the neighbouring secants where they
    // agree in sign, flat at a local extreme.
    auto secant = [&](std::size_t i) { return (p[i + 1].Y - p[i].Y) / (p[i + 1].X - p[i].X); };
    auto tangent = [&](std::size_t i) -> float {
        if (i == 0) return secant(0);
        if (i == n - 1) return secant(n - 2);
        const float a = secant(i - 1);
        const float b = secant(i);
        // Secants of 1 and 3 give 1.5, nearer the flatter one. The sign test also keeps a + b from
        // being 0 in the division.
        return a * b > 0.0f ? 2.0f * a * b / (a + b) : 0.0f;
    };

    float mPrevious = tangent(0);
    for (std::size_t i = 1; i < n; ++i) {
        const float m = tangent(i);
        // With the control points a third of the way along, x advances evenly along the Bezier, so
        // y is exactly the cubic with these end slopes.
        const float d = (p[i].X - p[i - 1].X) / 3.0f;
        path.AddBezier(p[i - 1].X, p[i - 1].Y, p[i - 1].X + d, p[i - 1].Y + mPrevious * d, p[i].X - d,
                       p[i].Y - m * d, p[i].X, p[i].Y);
        mPrevious = m;
    }
    // Goes down the right side and back along the bottom; closing the figure adds the left side.
    path.AddLine(p[n - 1].X, p[n - 1].Y, p[n - 1].X, kBottom);
    path.AddLine(p[n - 1].X, kBottom, p[0].X, kBottom);
    path.CloseFigure();
}

}  // namespace veyra::kest
