/*
 * A plain float rectangle, empty by default; a negative width or height is kept as given.
 */
#pragma once

namespace Gdiplus {

struct RectF {
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;

    constexpr RectF() noexcept = default;
    constexpr RectF(float x, float y, float width, float height) noexcept
        : X(x), Y(y), Width(width), Height(height) {}
};

}  // namespace Gdiplus
