#pragma once

#include "draw/controls/color_role.h"
#include "draw/gdiplus/color.h"

namespace veyra::design::win {

inline constexpr Gdiplus::Color cyan{0, 225, 233};
inline constexpr Gdiplus::Color amber{255, 193, 67};
inline constexpr Gdiplus::Color magenta{232, 49, 165};
inline constexpr Gdiplus::Color red{255, 75, 75};
inline constexpr Gdiplus::Color green{77, 222, 130};
inline constexpr Gdiplus::Color labelColor{235, 237, 236};
inline constexpr Gdiplus::Color valueColor{212, 216, 216};
inline constexpr Gdiplus::Color scaleColor{205, 210, 210};

struct GradientPair {
    Gdiplus::Color first;
    Gdiplus::Color second;
};

// The named colour of a role.
constexpr Gdiplus::Color accentColor(ColorRole role) noexcept {
    switch (role) {
    case ColorRole::amber: return amber;
    case ColorRole::magenta: return magenta;
    case ColorRole::red: return red;
    case ColorRole::green: return green;
    default: return cyan;
    }
}

// A button body's top and bottom colours.
constexpr GradientPair buttonBodyColors(ColorRole role, bool active) noexcept {
    if (!active) return {{37, 41, 42}, {20, 23, 24}};
    switch (role) {
    case ColorRole::amber: return {{101, 80, 34}, {51, 39, 14}};
    case ColorRole::magenta: return {{100, 38, 77}, {51, 19, 40}};
    case ColorRole::red: return {{100, 42, 42}, {51, 21, 21}};
    case ColorRole::green: return {{36, 84, 58}, {17, 43, 28}};
    default: return {{32, 86, 91}, {16, 41, 44}};
    }
}

// A knob rim's gradient; only amber and magenta have their own, every other
// role (red and green too) keeps the cyan rim.
constexpr GradientPair knobRimColors(ColorRole role) noexcept {
    switch (role) {
    case ColorRole::amber: return {{255, 203, 82}, {220, 153, 34}};
    case ColorRole::magenta: return {{234, 66, 185}, {210, 24, 160}};
    default: return {{0, 233, 239}, {0, 177, 203}};
    }
}

}  // namespace veyra::design::win
