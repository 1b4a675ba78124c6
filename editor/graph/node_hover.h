#pragma once

#include <array>

#include "draw/gdiplus/point_f.h"

namespace veyra::kest {

// The node under the pointer: none (-1) inside an open popup panel or, with a
// node selected and no popup, inside the node panel; else the nearest node
// centre closer than 18 units, the lower index winning a tie.
int hoveredNode(Gdiplus::PointF pointer, const std::array<Gdiplus::PointF, 6>& centres,
                int selectedNode, int openPopup) noexcept;

// Eases each hover amount towards 1 (hovered) or 0; true when any moved by
// more than 0.0001.
bool easeNodeHover(std::array<float, 6>& amounts, int hovered, double dt) noexcept;

}  // namespace veyra::kest
