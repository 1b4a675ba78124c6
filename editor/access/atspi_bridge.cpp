#include "editor/access/atspi_bridge.h"

#include "editor/access/atspi_bus_address.h"
#include "editor/access/atspi_service.h"

namespace veyra::kest {

namespace {

// Finding the bus may start its launcher through the session bus; the host
// waits for this at attach, so it is bounded.
constexpr int kBusLookupTimeoutMs = 3000;

}  // namespace

std::unique_ptr<AtspiBridge> AtspiBridge::open(EditorCore& core) {
    const std::string address = atspi::accessibilityBusAddress(kBusLookupTimeoutMs);
    if (address.empty()) return nullptr;
    return atspi::AtspiService::connect(core, address);
}

}  // namespace veyra::kest
