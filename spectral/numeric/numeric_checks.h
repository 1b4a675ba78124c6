#pragma once

// The value checks and the decibel constant that the parameter, design,
// engine and shell code all use, in one place so that they cannot drift.
// Header only; depends on nothing but the standard library.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace veyra::numeric {

// ln(10) / 20 in single precision: 10^(dB/20) = exp(dB * kNepersPerDecibel).
// Gains are computed through exp with this constant everywhere, so that the
// processor and the editor derive bit-identical values.
inline constexpr float kNepersPerDecibel = 0.115129255f;

// Finite and above zero; NaN fails. A function object, so that std::all_of
// inlines it in per-frame scans.
inline constexpr auto positive_finite = [](auto x) noexcept {
    return std::isfinite(x) && x > decltype(x){0};
};

// No NaN or infinity among the values. A float is infinite or NaN exactly
// when its exponent bits are all set; tested on the bits and gathered with
// an or, the loop has no early exit and runs in vectors.
inline bool all_finite(std::span<const float> values) noexcept {
    std::uint32_t non_finite = 0;
    for (const float& value : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        non_finite |= static_cast<std::uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
    }
    return non_finite == 0;
}

constexpr bool is_power_of_two(std::size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace veyra::numeric
