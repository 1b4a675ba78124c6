#pragma once

#include <array>
#include <cstddef>

namespace veyra::kest {

inline constexpr std::size_t kParameterCount = 57;

// The plug-in's whole configuration: one raw value per catalogue index, each in
// the parameter's own unit (Hz, dB, percent, 0..10 control value or choice).
using RawState = std::array<float, kParameterCount>;

}  // namespace veyra::kest
