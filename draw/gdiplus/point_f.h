/*
 * A plain pair of floats, the origin by default.
 */
#pragma once

namespace Gdiplus {

struct PointF {
    float X = 0.0f;
    float Y = 0.0f;

    constexpr PointF() noexcept = default;
    constexpr PointF(float x, float y) noexcept : X(x), Y(y) {}
};

}  // namespace Gdiplus
