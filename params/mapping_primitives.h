#pragma once

#include <cstdint>

#include "params/captured_parameter_range.h"
#include "params/normalized_range.h"

// Building blocks of normalized_to_raw / raw_to_normalized. Pure; no
// allocation; outputs are written only on success.
namespace veyra::kest::primitives {

// The record with `key`, or null.
const CapturedParameterRange* find_captured_parameter_range(std::uint32_t key) noexcept;

// The payload with `key`, or null.
const PowerRangePayload* find_power_range_payload(std::uint32_t key) noexcept;

bool make_bound_captured_range(std::uint32_t key, NormalizedRange& out) noexcept;

// Normalized (clamped to 0..1) to raw through the callback or the skewed linear
// law; single precision throughout.
MappingStatus convert_from_normalized(const NormalizedRange& range, float normalized,
                                      float& out) noexcept;

// convert_from_normalized, then snap or round half up to the interval grid and
// clamp into start..end.
MappingStatus map_normalized_to_display_raw(const NormalizedRange& range, float normalized,
                                            float& out) noexcept;

// `context` points at a PowerRangePayload's input_exponent.
bool forward_power_callback(const void* context, float start, float end, float normalized,
                            float& out) noexcept;

// `context` points at a PowerRangePayload's inverse_offset.
bool inverse_power_callback(const void* context, float start, float end, float raw,
                            float& out) noexcept;

}  // namespace veyra::kest::primitives
