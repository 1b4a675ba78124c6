// Placeholder: gestures, edits and undo.
#include "editor/core/editor_core.h"

namespace veyra::kest {

void EditorCore::begin(std::span<const std::size_t>) {}
void EditorCore::finish() {}
void EditorCore::editNormalized(std::size_t, double) {}
void EditorCore::singleRaw(std::size_t, float, bool) {}
void EditorCore::undo(bool) {}

}  // namespace veyra::kest
