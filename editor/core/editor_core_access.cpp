// Placeholder: accessibility.
#include "editor/access/accessible_element.h"
#include "editor/core/editor_core.h"

namespace veyra::kest {

std::vector<AccessibleElement> EditorCore::accessibilityChildren() { return {}; }
bool EditorCore::accessibilityAction(std::uint64_t, AccessibilityAction, const std::u16string*) { return false; }

}  // namespace veyra::kest
