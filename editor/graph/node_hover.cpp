// Placeholder.
#include "editor/graph/node_hover.h"

namespace veyra::kest {

int hoveredNode(Gdiplus::PointF, const std::array<Gdiplus::PointF, 6>&, int, int) noexcept { return -1; }
bool easeNodeHover(std::array<float, 6>&, int, double) noexcept { return false; }

}  // namespace veyra::kest
