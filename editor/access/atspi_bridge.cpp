#include "editor/access/atspi_bridge.h"

namespace veyra::kest {

std::unique_ptr<AtspiBridge> AtspiBridge::open(EditorCore&) { return nullptr; }

}  // namespace veyra::kest
