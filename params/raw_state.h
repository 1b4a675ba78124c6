#pragma once

#include <array>
#include <cstddef>

namespace veyra::kest {

inline constexpr std::size_t kParameterCount = 57;

// The plug-in's whole configuration: one raw value per catalogue index, each in
// the parameter's own unit (Hz, dB, percent, 0..10 control value or choice).
using RawState = std::array<float, kParameterCount>;

// How every reader of the state decides whether a switch is on.
constexpr bool switch_on(float raw) noexcept { return raw >= 0.5f; }

}  // namespace veyra::kest
