// Placeholder: widget layout and the widget passes.
#include "editor/core/editor_core.h"
#include "shell/controller/editor_bridge.h"

namespace veyra::kest {

void EditorCore::buildWidgets() { widgets_.clear(); }
void EditorCore::paintWidgets(Gdiplus::Graphics&) {}
void EditorCore::drawWidget(Gdiplus::Graphics&, const Widget&) {}
std::wstring EditorCore::display(std::size_t param) const { return bridge_.displayValue(param); }

}  // namespace veyra::kest
