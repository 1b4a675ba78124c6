/*
 * Copies a pen so that one painting with its own solid brush gives a copy that does the same, and
 * puts the stroke settings on a cairo context.
 */
#include "draw/gdiplus/pen.h"

namespace Gdiplus {

// Copying brush_ as it stands would leave it pointing into other, and dangling once other is gone.
Pen::Pen(const Pen& other) noexcept
    : own_(other.own_),
      brush_(other.brush_ == &other.own_ ? &own_ : other.brush_),
      width_(other.width_),
      rounded_(other.rounded_) {}

Pen& Pen::operator=(const Pen& other) noexcept {
    if (this != &other) {
        own_ = other.own_;
        brush_ = other.brush_ == &other.own_ ? &own_ : other.brush_;
        width_ = other.width_;
        rounded_ = other.rounded_;
    }
    return *this;
}

// Also drops a brush set earlier, which would otherwise keep painting instead of this colour.
void Pen::SetColor(Color color) noexcept {
    own_.SetColor(color);
    brush_ = &own_;
}

void Pen::applyTo(cairo_t* context) const {
    // A negative or NaN width would poison the context; it strokes nothing.
    cairo_set_line_width(context, width_ > 0.0f ? width_ : 0.0);
    const bool round = rounded_ != 0;
    cairo_set_line_cap(context, round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(context, round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
}

}  // namespace Gdiplus
