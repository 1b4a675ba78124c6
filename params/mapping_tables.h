/*
 * Declares the tables that connect a parameter's index to its range and law constants.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "params/captured_parameter_range.h"
#include "params/raw_state.h"

// The compiled-in tables behind the normalized mapping.
namespace veyra::kest {

// One payload for each range record with a power law, matched by key rather than position.
inline constexpr std::size_t kPowerPayloadCount = 12;

extern const std::array<std::uint32_t, kParameterCount> characterization_ids;
extern const std::array<CapturedParameterRange, kParameterCount> captured_parameter_ranges;
extern const std::array<PowerRangePayload, kPowerPayloadCount> captured_power_range_payloads;

}  // namespace veyra::kest
