#pragma once

#include "draw/gdiplus/brush.h"
#include "draw/gdiplus/color.h"
#include "draw/gdiplus/solid_brush.h"

namespace Gdiplus {

// A stroke: width, a brush that paints it (by default the pen's own solid
// colour; any brush, gradients included, can stand in) and one flag for both
// caps and joins: 0 butt caps and miter joins, 1 rounded caps and joins.
class Pen {
public:
    explicit Pen(Color color, float width = 1.0f, int rounded = 0) noexcept
        : own_(color), brush_(&own_), width_(width), rounded_(rounded) {}
    // The brush is not owned and must outlive the pen's use.
    explicit Pen(const Brush* brush, float width = 1.0f, int rounded = 0) noexcept
        : own_(Color()), brush_(brush), width_(width), rounded_(rounded) {}

    Pen(const Pen& other) noexcept;
    Pen& operator=(const Pen& other) noexcept;

    const Brush* brush() const noexcept { return brush_; }
    float GetWidth() const noexcept { return width_; }
    int rounded() const noexcept { return rounded_; }

    // Makes the pen paint with its own solid brush in this colour.
    void SetColor(Color color) noexcept;
    void SetBrush(const Brush* brush) noexcept { brush_ = brush; }
    void SetWidth(float width) noexcept { width_ = width; }
    void SetRounded(int rounded) noexcept { rounded_ = rounded; }

    // Line width, caps and joins onto the context.
    void applyTo(cairo_t* context) const;

private:
    SolidBrush own_;
    const Brush* brush_;
    float width_;
    int rounded_;
};

}  // namespace Gdiplus
