// Placeholder: pointer, wheel and keyboard.
#include "editor/core/editor_core.h"

namespace veyra::kest {

bool EditorCore::handleEvent(const InputEvent&) { return false; }
bool EditorCore::wheel(Gdiplus::PointF, float, bool) { return false; }
bool EditorCore::key(std::int32_t, bool, bool) { return false; }
void EditorCore::activate(const Widget&) {}
void EditorCore::selectNode(int) {}
void EditorCore::dropdown(const Widget&) {}
const Widget* EditorCore::hitTest(Gdiplus::PointF) const { return nullptr; }
void EditorCore::press(Gdiplus::PointF, const Modifiers&) {}
void EditorCore::move(Gdiplus::PointF, bool) {}
void EditorCore::doubleClick(Gdiplus::PointF) {}
void EditorCore::deselect() {}
void EditorCore::writeSelectedNode(int) {}

}  // namespace veyra::kest
