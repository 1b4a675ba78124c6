#pragma once

#include <cstdint>

namespace Gdiplus {

// Packed as alpha in bits 0..7, red 8..15, green 16..23, blue 24..31: the
// editor's colour tables are written as words in this layout.
class Color {
public:
    constexpr Color() noexcept = default;
    constexpr explicit Color(std::uint32_t packed) noexcept : value_(packed) {}
    constexpr Color(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept
        : Color(255, r, g, b) {}
    constexpr Color(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept
        : value_(std::uint32_t{a} | std::uint32_t{r} << 8 | std::uint32_t{g} << 16 |
                 std::uint32_t{b} << 24) {}

    constexpr std::uint8_t GetA() const noexcept { return static_cast<std::uint8_t>(value_); }
    constexpr std::uint8_t GetR() const noexcept { return static_cast<std::uint8_t>(value_ >> 8); }
    constexpr std::uint8_t GetG() const noexcept { return static_cast<std::uint8_t>(value_ >> 16); }
    constexpr std::uint8_t GetB() const noexcept { return static_cast<std::uint8_t>(value_ >> 24); }
    constexpr std::uint32_t GetValue() const noexcept { return value_; }

    // The same colour with another alpha.
    constexpr Color withAlpha(std::uint8_t a) const noexcept {
        return Color(a, GetR(), GetG(), GetB());
    }

    friend constexpr bool operator==(Color, Color) noexcept = default;

private:
    std::uint32_t value_ = 0;
};

}  // namespace Gdiplus
