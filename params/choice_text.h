#pragma once

#include <cstddef>

namespace veyra::kest {

// The fixed text of choice `choice` of a choice parameter (switches, modes,
// slopes, stereo mode, oversample and resolution), or null when `index` is not
// a choice parameter or `choice` is not one of its values.
const wchar_t* choice_text(std::size_t index, int choice) noexcept;

}  // namespace veyra::kest
