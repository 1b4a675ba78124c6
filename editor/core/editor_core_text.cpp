// Placeholder: value entry.
#include "editor/core/editor_core.h"
#include "editor/edits/text_field.h"

namespace veyra::kest {

void EditorCore::openValueEntry(const Widget&) {}
void EditorCore::textCommand(TextCommand) {}
bool EditorCore::finishTextEdit(bool, bool, bool) { return false; }
void EditorCore::paintTextField(Gdiplus::Graphics&) {}
bool EditorCore::textKey(const InputEvent&) { return false; }

}  // namespace veyra::kest
