#pragma once

#include <cairo.h>

#include <cstdint>

#include "draw/gdiplus/brush.h"
#include "draw/gdiplus/color.h"
#include "draw/gdiplus/font.h"
#include "draw/gdiplus/graphics_path.h"
#include "draw/gdiplus/pen.h"
#include "draw/gdiplus/point_f.h"
#include "draw/gdiplus/rect_f.h"
#include "draw/gdiplus/solid_brush.h"
#include "draw/gdiplus/string_format.h"

namespace Gdiplus {

// A drawing pass over a Cairo context that it does not own, in the context's
// user space (y down). It counts the states it saves; restoring to a depth
// pops down to that count and the destructor pops whatever is left, so a
// pass always hands the context back as it came. Main (UI) thread.
class Graphics {
public:
    explicit Graphics(cairo_t* context) noexcept : context_(context) {}
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    cairo_t* context() const noexcept { return context_; }

    // Returns the depth before saving.
    std::int32_t Save();
    void Restore(std::int32_t depth);
    std::int32_t depth() const noexcept { return depth_; }

    void SetAntiAlias(bool on);
    // A transformation that collapses the user space (a zero scale) or is
    // not finite leaves nothing to draw: drawing does nothing until a
    // restore to below the depth where it happened. Cairo itself would fail
    // the whole context for the rest of the pass.
    void TranslateTransform(float dx, float dy);
    void ScaleTransform(float sx, float sy);
    // Degrees, clockwise on screen.
    void RotateTransform(float degrees);
    // Both narrow the current clip.
    void IntersectClip(const RectF& rect);
    void IntersectClip(const GraphicsPath& path);

    // Every pixel inside the bounding box of the current clip becomes the
    // colour, alpha included (copy, not over).
    void Clear(Color color);

    void DrawLine(const Pen* pen, float x1, float y1, float x2, float y2);
    // One open polyline; joins follow the pen. Fewer than two points draw
    // nothing.
    void DrawLines(const Pen* pen, const PointF* points, int count);
    // Degrees, 0 along +x, positive angles and sweeps clockwise on screen.
    void DrawArc(const Pen* pen, float x, float y, float width, float height, float startAngle,
                 float sweepAngle);
    void DrawPath(const Pen* pen, const GraphicsPath* path);
    void DrawRectangle(const Pen* pen, const RectF& rect);
    void DrawEllipse(const Pen* pen, float x, float y, float width, float height);
    // The stroke's outline painted with the pen's brush, so a gradient pen
    // strokes with its gradient.
    void stroke(const Pen* pen, const cairo_path_t* path);

    void FillPath(const Brush* brush, const GraphicsPath* path);
    void FillRectangle(const Brush* brush, const RectF& rect);
    void FillEllipse(const Brush* brush, float x, float y, float width, float height);

    // The whole image scaled into the rectangle; only image surfaces are
    // drawn.
    void DrawImage(cairo_surface_t* image, const RectF& rect);

    // One line, no wrapping and no clipping to the layout rectangle.
    // Horizontal: near at the left, centre, far at the right of the layout
    // width; vertical: centred on the ascent-plus-descent box for line
    // alignment 1, else at the top. A negative length takes the whole text.
    void DrawString(const wchar_t* text, int length, const Font* font, const RectF& layout,
                    const StringFormat* format, const SolidBrush* brush);
    // (origin, typographic width + em size / 3, ascent + descent); the format
    // is not used.
    void MeasureString(const wchar_t* text, int length, const Font* font, const PointF& origin,
                       const StringFormat* format, RectF* bounds);

private:
    bool drawable() const noexcept { return context_ != nullptr && collapsedAt_ < 0; }
    // Applies m in user space, before the current transformation.
    void transform(const cairo_matrix_t& m);

    cairo_t* context_;
    std::int32_t depth_ = 0;
    std::int32_t collapsedAt_ = -1;  // depth whose state has no usable space
};

}  // namespace Gdiplus
