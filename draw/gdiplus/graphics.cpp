/*
 * Draws shapes, images and text on a borrowed Cairo context while keeping its state stack balanced
 * and its matrix usable. Outline calls build a GraphicsPath and go through stroke, and fills go
 * through FillPath to the brush. Drawing stops while drawable() is false, which is the case
 * without a context or after a transformation collapsed the space. Save returns the depth to hand
 * to Restore later, and Restore can also lift a collapse.
 */
#include "draw/gdiplus/graphics.h"

#include <cmath>
#include <numbers>

#include "draw/text/text_line.h"

namespace Gdiplus {

Graphics::~Graphics() {
    Restore(0);
}

// Without a context nothing is counted, so depth_ stays 0 and Restore never reaches cairo_restore.
std::int32_t Graphics::Save() {
    const std::int32_t before = depth_;
    if (context_ != nullptr) {
        cairo_save(context_);
        ++depth_;
    }
    return before;
}

void Graphics::Restore(std::int32_t depth) {
    if (depth < 0) depth = 0;
    // Popping to a depth also drops nested states that were left open: at depth 3, Restore(1) pops
    // two. A depth at or above the current one pops nothing.
    while (depth_ > depth) {
        cairo_restore(context_);
        --depth_;
    }
    // A collapse at depth 2 outlasts Restore(2) and is lifted by Restore(1), which brings back the
    // matrix saved before it. One at depth 0 lasts for the rest of the pass.
    if (collapsedAt_ > depth_) collapsedAt_ = -1;
}

void Graphics::SetAntiAlias(bool on) {
    if (context_ == nullptr) return;
    cairo_set_antialias(context_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Works out the new matrix first and gives it to the context only when it is finite and
// invertible. After a collapse it returns at once, so collapsedAt_ keeps the depth of the first
// one even if more states are saved on top.
void Graphics::transform(const cairo_matrix_t& m) {
    if (!drawable()) return;
    cairo_matrix_t current;
    cairo_get_matrix(context_, &current);
    cairo_matrix_t next;
    // Cairo's product applies m first and the current matrix second. A translation by 10 followed
    // by a scale by 2 therefore maps x = 1 to 12, not 22.
    cairo_matrix_multiply(&next, &m, &current);
    // Inversion overwrites its argument, so it runs on a copy; just the status is of use.
    cairo_matrix_t inverse = next;
    const bool finite = std::isfinite(next.xx) && std::isfinite(next.yx) &&
                        std::isfinite(next.xy) && std::isfinite(next.yy) &&
                        std::isfinite(next.x0) && std::isfinite(next.y0);
    if (!finite || cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) {
        collapsedAt_ = depth_;
        return;
    }
    cairo_set_matrix(context_, &next);
}

void Graphics::TranslateTransform(float dx, float dy) {
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, dx, dy);
    transform(m);
}

void Graphics::ScaleTransform(float sx, float sy) {
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, sx, sy);
    transform(m);
}

void Graphics::RotateTransform(float degrees) {
    cairo_matrix_t m;
    cairo_matrix_init_rotate(&m, degrees * std::numbers::pi / 180.0);
    transform(m);
}

void Graphics::IntersectClip(const RectF& r) {
    if (!drawable()) return;
    // cairo_clip takes whatever path the context holds, so leftovers must go first.
    cairo_new_path(context_);
    cairo_rectangle(context_, r.X, r.Y, r.Width, r.Height);
    cairo_clip(context_);
}

void Graphics::IntersectClip(const GraphicsPath& path) {
    if (!drawable()) return;
    cairo_new_path(context_);
    cairo_append_path(context_, path.path());
    // There is no save and restore around this, as the restore would undo the clip too. The
    // winding rule thus stays set on the context afterwards.
    cairo_set_fill_rule(context_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(context_);
}

void Graphics::Clear(Color color) {
    if (!drawable()) return;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The extents come back in user space, so the rectangle built from them covers the clip under
    // the current transformation.
    cairo_clip_extents(context_, &x1, &y1, &x2, &y2);
    cairo_save(context_);
    cairo_new_path(context_);
    cairo_rectangle(context_, x1, y1, x2 - x1, y2 - y1);
    // Operator and colour are set inside the save, so later drawing blends as before.
    cairo_set_operator(context_, CAIRO_OPERATOR_SOURCE);
    setSourceColor(context_, color);
    cairo_fill(context_);
    cairo_restore(context_);
}

void Graphics::stroke(const Pen* pen, const cairo_path_t* path) {
    if (!drawable() || pen == nullptr || pen->brush() == nullptr) return;
    cairo_save(context_);
    // Must come before strokeWith, which strokes with the line settings it finds on the context,
    // and inside the save, so that the pen's settings end with this stroke.
    pen->applyTo(context_);
    pen->brush()->strokeWith(context_, path);
    cairo_restore(context_);
}

void Graphics::DrawLine(const Pen* pen, float x1, float y1, float x2, float y2) {
    GraphicsPath path;
    path.AddLine(x1, y1, x2, y2);
    stroke(pen, path.path());
}

void Graphics::DrawLines(const Pen* pen, const PointF* points, int count) {
    if (points == nullptr || count < 2) return;
    GraphicsPath path;
    // Each segment starts where the last one ended, so no joining line is added: three points give
    // one move and two lines in a single figure.
    for (int i = 1; i < count; ++i) path.AddLine(points[i - 1], points[i]);
    stroke(pen, path.path());
}

void Graphics::DrawArc(const Pen* pen, float x, float y, float width, float height,
                       float startAngle, float sweepAngle) {
    GraphicsPath path;
    path.AddArc(x, y, width, height, startAngle, sweepAngle);
    stroke(pen, path.path());
}

void Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
    if (path != nullptr) stroke(pen, path->path());
}

void Graphics::DrawRectangle(const Pen* pen, const RectF& rect) {
    GraphicsPath path;
    path.AddRectangle(rect);
    stroke(pen, path.path());
}

void Graphics::DrawEllipse(const Pen* pen, float x, float y, float width, float height) {
    GraphicsPath path;
    path.AddEllipse(x, y, width, height);
    stroke(pen, path.path());
}

void Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
    if (brush != nullptr && path != nullptr && drawable())
        brush->fill(context_, path->path());
}

void Graphics::FillRectangle(const Brush* brush, const RectF& rect) {
    GraphicsPath path;
    path.AddRectangle(rect);
    FillPath(brush, &path);
}

void Graphics::FillEllipse(const Brush* brush, float x, float y, float width, float height) {
    GraphicsPath path;
    path.AddEllipse(x, y, width, height);
    FillPath(brush, &path);
}

void Graphics::DrawImage(cairo_surface_t* image, const RectF& rect) {
    if (!drawable() || image == nullptr ||
        cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    const int w = cairo_image_surface_get_width(image);
    const int h = cairo_image_surface_get_height(image);
    // Zero or non-finite sizes would give the scale below an unusable matrix. Negative sizes pass
    // and mirror the image, since the factor turns negative.
    if (w <= 0 || h <= 0 || !(rect.Width != 0.0f) || !(rect.Height != 0.0f) ||
        !std::isfinite(rect.Width) || !std::isfinite(rect.Height))
        return;
    cairo_save(context_);
    cairo_new_path(context_);
    cairo_rectangle(context_, rect.X, rect.Y, rect.Width, rect.Height);
    // cairo_paint covers the whole clip, and smoothing can carry the image's edge slightly past
    // the rectangle, so the clip cuts it there.
    cairo_clip(context_);
    cairo_translate(context_, rect.X, rect.Y);
    // One image pixel becomes one unit of the new space: an image 200 wide in a rectangle 50 wide
    // is scaled by 0.25.
    cairo_scale(context_, rect.Width / w, rect.Height / h);
    cairo_set_source_surface(context_, image, 0.0, 0.0);
    cairo_paint(context_);
    cairo_restore(context_);
}

void Graphics::DrawString(const wchar_t* text, int length, const Font* font, const RectF& layout,
                          const StringFormat* format, const SolidBrush* brush) {
    if (!drawable() || font == nullptr || brush == nullptr) return;
    const std::string utf8 = veyra::draw::detail::preparedText(text, length);
    veyra::draw::detail::TextLine line(context_, font->platform(), utf8);
    if (!line.ok()) return;
    const veyra::draw::detail::LineMetrics m = line.metrics();

    double dx = 0.0;
    double dy = 0.0;
    if (format != nullptr) {
        if (format->GetAlignment() == StringAlignmentFar)
            dx = layout.Width - m.width;
        else if (format->GetAlignment() == StringAlignmentCenter)
            dx = (layout.Width - m.width) / 2.0;
        // With height 40, ascent 15 and descent 5, dy is 10 and the baseline lands 25 below
        // layout.Y.
        if (format->GetLineAlignment() == StringAlignmentCenter)
            dy = (layout.Height - m.ascent - m.descent) / 2.0;
    }

    cairo_save(context_);
    cairo_new_path(context_);
    setSourceColor(context_, brush->GetColor());
    // Pango lays text out y-down already, so only the baseline moves.
    cairo_move_to(context_, layout.X + dx, layout.Y + dy + m.ascent);
    line.show(context_);
    // The path is not part of Cairo's saved state, so the restore would leave the current point
    // behind for the next caller.
    cairo_new_path(context_);
    cairo_restore(context_);
}

void Graphics::MeasureString(const wchar_t* text, int length, const Font* font,
                             const PointF& origin, const StringFormat* /*format*/, RectF* bounds) {
    if (bounds == nullptr || font == nullptr) return;
    const std::string utf8 = veyra::draw::detail::preparedText(text, length);
    veyra::draw::detail::TextLine line(context_, font->platform(), utf8);
    const veyra::draw::detail::LineMetrics m = line.metrics();
    *bounds = RectF(origin.X, origin.Y, static_cast<float>(m.width + font->GetSize() / 3.0),
                    static_cast<float>(m.ascent + m.descent));
}

}  // namespace Gdiplus
