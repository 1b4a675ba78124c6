/*
 * A brush of one colour, read when createPattern runs, plus a helper that sets a colour on a
 * context with no brush object.
 */
#pragma once

#include "draw/gdiplus/brush.h"
#include "draw/gdiplus/color.h"

namespace Gdiplus {

class SolidBrush : public Brush {
public:
    explicit SolidBrush(Color color) noexcept : color_(color) {}

    Color GetColor() const noexcept { return color_; }
    void SetColor(Color color) noexcept { color_ = color; }

protected:
    cairo_pattern_t* createPattern() const override;

private:
    Color color_;
};

// Device RGB, each channel over 255.
void setSourceColor(cairo_t* context, Color color);

}  // namespace Gdiplus
