/*
 * Renders a vertical gradient once into a bitmap and paints shapes from it afterwards. ensure
 * redraws only when an input differs from the stored ones, and must succeed before fill has
 * anything to paint with. firstRow_ links the two: it records which device row the bitmap's top
 * row stands for.
 */
#include "editor/paint/gradient_strip.h"

#include <cmath>

#include "draw/gdiplus/graphics.h"
#include "draw/gdiplus/linear_gradient_brush.h"

namespace veyra::kest {

cairo_surface_t* GradientStrip::ensure(std::uint32_t pixelWidth, double unit, float top, float bottom,
                                       Gdiplus::Color topColour, Gdiplus::Color bottomColour) {
    // Whole device rows around the band; outside it the end rows repeat.
    const int firstRow = static_cast<int>(std::floor(top * unit)) - 1;
    // The extra row at each end lies wholly outside the gradient, so padding repeats a pure end
    // colour. With unit 1.5, top 20.5 and bottom 60.2, the band runs from row 29 up to but not
    // including 92, 63 rows.
    const int lastRow = static_cast<int>(std::ceil(bottom * unit)) + 1;
    const bool same = !bitmap_.empty() && bitmap_.width() == pixelWidth && unit == unit_ && top == top_ &&
                      bottom == bottom_ && topColour == topColour_ && bottomColour == bottomColour_;
    if (same) return bitmap_.surface();
    if (lastRow <= firstRow || !bitmap_.ensure(pixelWidth, static_cast<std::uint32_t>(lastRow - firstRow)))
        return nullptr;

    cairo_t* context = cairo_create(bitmap_.surface());
    // Puts device row firstRow on bitmap row 0. It precedes the scaling because the shift is in
    // pixels.
    cairo_translate(context, 0.0, -firstRow);
    {
        // The inner scope ends this wrapper before the context it draws on is destroyed.
        Gdiplus::Graphics graphics(context);
        graphics.ScaleTransform(static_cast<float>(unit), static_cast<float>(unit));
        const Gdiplus::LinearGradientBrush brush(Gdiplus::PointF(0.0f, top), Gdiplus::PointF(0.0f, bottom),
                                                 topColour, bottomColour);
        // Dividing by unit undoes the scale, so the rectangle covers exactly the bitmap's rows: 63
        // / 1.5 gives 42 design units.
        const float height = static_cast<float>((lastRow - firstRow) / unit);
        graphics.FillRectangle(&brush, Gdiplus::RectF(0.0f, static_cast<float>(firstRow / unit),
                                                      static_cast<float>(pixelWidth / unit), height));
    }
    cairo_destroy(context);
    cairo_surface_flush(bitmap_.surface());

    firstRow_ = firstRow;
    unit_ = unit;
    top_ = top;
    bottom_ = bottom;
    topColour_ = topColour;
    bottomColour_ = bottomColour;
    return bitmap_.surface();
}

void GradientStrip::fill(cairo_t* context) const {
    // Without a band the path is still dropped, or it would join the next shape drawn.
    if (bitmap_.empty()) {
        cairo_new_path(context);
        return;
    }
    cairo_save(context);
    // The path is already in device space; the band is placed there too.
    cairo_identity_matrix(context);
    cairo_set_source_surface(context, bitmap_.surface(), 0.0, firstRow_);
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    // With the winding rule, parts of the path that overlap in the same direction stay filled
    // instead of becoming holes.
    cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
    cairo_fill(context);
    // Brings back the caller's matrix, source and fill rule, but not the path, which Cairo keeps
    // outside the saved state.
    cairo_restore(context);
}

}  // namespace veyra::kest
