/*
 * Picks the graph node under the pointer and fades a highlight amount for each node over time. The
 * index from hoveredNode fits the hovered argument of easeNodeHover, where -1 matches no node and
 * lets all amounts fall towards 0.
 */
#include "editor/graph/node_hover.h"

#include <algorithm>
#include <cmath>

#include "editor/graph/editor_geometry.h"
#include "editor/widgets/widget.h"

namespace veyra::kest {

int hoveredNode(Gdiplus::PointF pointer, const std::array<Gdiplus::PointF, 6>& centres, int selectedNode,
                int openPopup) noexcept {
    // A panel drawn over the graph hides the markers beneath it.
    switch (openPopup) {
        case layout::kStereoPopup:
            if (contains(layout::stereoRect, pointer)) return -1;
            break;
        case layout::kQualityPopup:
            if (contains(layout::qualityRect, pointer)) return -1;
            break;
        case layout::kSidechainPopup:
            if (contains(layout::sidechainRect, pointer)) return -1;
            break;
        case layout::kNoPopup:
            if (selectedNode >= 0 && contains(layout::nodePopupRect, pointer)) return -1;
            break;
        default:
            // Other popup numbers cover nothing here.
            break;
    }
    int nearest = -1;
    // Comparing squares needs no root: an offset of 10 by 14 gives 296 and hits, 10 by 15 gives
    // 325 and misses.
    double best = 324.0;  // 18 units, squared
    for (int node = 0; node < layout::kNodeCount; ++node) {
        const double dx = static_cast<double>(pointer.X) - centres[node].X;
        const double dy = static_cast<double>(pointer.Y) - centres[node].Y;
        const double d2 = dx * dx + dy * dy;
        if (d2 < best) {
            best = d2;
            nearest = node;
        }
    }
    return nearest;
}

bool easeNodeHover(std::array<float, 6>& amounts, int hovered, double dt) noexcept {
    // A negative or non-finite time counts as none, and a long pause is capped so that one call
    // covers at most about 89% of the way.
    const double step = std::isfinite(dt) ? std::clamp(dt, 0.0, 0.1) : 0.0;
    // The exponential makes the fade independent of the frame rate: two steps of 0.01 leave the
    // same remainder as one of 0.02.
    const float k = static_cast<float>(1.0 - std::exp(-step / 0.045));
    bool moved = false;
    for (int node = 0; node < layout::kNodeCount; ++node) {
        const float before = amounts[node];
        const float target = node == hovered ? 1.0f : 0.0f;
        const float after = std::clamp(before + (target - before) * k, 0.0f, 1.0f);
        amounts[node] = after;
        if (std::abs(after - before) > 0.0001f) moved = true;
    }
    return moved;
}

}  // namespace veyra::kest
