#pragma once

#include <string>

namespace veyra::kest::testing {

// A private X server for the tests of this executable: Xvfb started on a free
// display number before the first test and stopped after the last, with
// DISPLAY pointing at it meanwhile. Large enough for the editor's largest
// size, 24-bit true colour, MIT-SHM and XTEST on. Linking this file is
// enough; the tests never depend on a desktop or on DISPLAY being set.
const std::string& testDisplay();

}  // namespace veyra::kest::testing
