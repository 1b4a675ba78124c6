// Placeholder: the frame, background and graph.
#include "editor/core/editor_core.h"

namespace veyra::kest {

cairo_surface_t* EditorCore::composeFrame(double) { return nullptr; }
void EditorCore::paint(cairo_t*, double) {}
void EditorCore::buildBackground(Gdiplus::Graphics&) {}
void EditorCore::paintGraph(Gdiplus::Graphics&) {}
Gdiplus::PointF EditorCore::nodePosition(int) const { return {}; }

}  // namespace veyra::kest
