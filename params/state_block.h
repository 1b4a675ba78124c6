#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "params/raw_state.h"

// The saved-state block: 240 little-endian bytes, "KEST", version 1, count 57,
// then the 57 raw values as IEEE-754 floats in catalogue order.
namespace veyra::kest {

inline constexpr std::size_t kStateBlockSize = 240;
inline constexpr std::uint32_t kStateVersion = 1;
inline constexpr std::size_t kStateHeaderSize = 12;

using StateBlock = std::array<std::uint8_t, kStateBlockSize>;

// False, writing nothing, unless every value is valid at its index.
bool encode_state_bytes(const RawState& values,
                        std::span<std::uint8_t, kStateBlockSize> out) noexcept;

// Strict: exactly 240 bytes, right header, every value valid; `out` is
// written only on success.
bool decode_state_bytes(std::span<const std::uint8_t> bytes, RawState& out) noexcept;

}  // namespace veyra::kest
