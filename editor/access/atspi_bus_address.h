#pragma once

#include <string>

namespace veyra::kest::atspi {

// Where the accessibility bus is: AT_SPI_BUS_ADDRESS when set, else the
// answer of org.a11y.Bus.GetAddress on the session bus. Empty when there is
// no session bus, no accessibility bus, or the call fails; nothing is
// printed and nothing is launched to find one (no autolaunch of a session
// bus). Blocks for at most `timeoutMs` on the session bus call, which may
// start the bus launcher.
std::string accessibilityBusAddress(int timeoutMs);

}  // namespace veyra::kest::atspi
