#pragma once

#include <cstddef>
#include <string>

// Value text in two styles and its parsing. Numbers use '.' and no grouping
// whatever the locale. These allocate: never call them on the audio thread.
namespace veyra::kest {

// Host style ("450 Hz", "0.50", "on"). Empty for an invalid index or value.
std::wstring format_raw_value(std::size_t index, float raw);

// The editor's shorter style ("2k5", "50% | 100%"). `mid_side` is true when
// "Stereo Mode" is 1. Empty for an invalid index or value.
std::wstring format_native_value(std::size_t index, float raw, bool mid_side);

// Reads typed text in either style; writes `raw` only on success.
bool parse_raw_value(std::size_t index, const std::wstring& text, float& raw) noexcept;

}  // namespace veyra::kest
