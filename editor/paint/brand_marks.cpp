/*
 * Draws both marks as vector paths. The monogram is built in its own small coordinate box under a
 * temporary transform, while the logo's two words are built at the origin, measured by their ink
 * and then moved into place. Measuring first lets the second word follow the real width of the
 * first, whatever font supplies the outlines.
 */
#include "editor/paint/brand_marks.h"

#include <cairo.h>

#include "draw/gdiplus/font_family.h"
#include "draw/gdiplus/pen.h"
#include "draw/gdiplus/solid_brush.h"
#include "editor/graph/editor_geometry.h"

namespace veyra::kest::paint {

namespace {

// Tight bounds of a path's fill in its own coordinates.
Gdiplus::RectF fillBounds(const Gdiplus::GraphicsPath& path) {
    if (path.empty()) return {};
    // Cairo needs a target to make a context, but fill extents ignore the surface's size and clip,
    // so one pixel is enough.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* context = cairo_create(scratch);
    cairo_append_path(context, path.path());
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    cairo_fill_extents(context, &x1, &y1, &x2, &y2);
    cairo_destroy(context);
    cairo_surface_destroy(scratch);
    return {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
            static_cast<float>(y2 - y1)};
}

void fillMoved(Gdiplus::Graphics& graphics, const Gdiplus::GraphicsPath& path, float dx, float dy,
               const Gdiplus::Brush& brush) {
    // Moves a copy of the path, which leaves both the caller's path and the transform of graphics
    // unchanged.
    cairo_matrix_t move;
    cairo_matrix_init_translate(&move, dx, dy);
    Gdiplus::GraphicsPath moved;
    moved.AddPath(path, move);
    graphics.FillPath(&brush, &moved);
}

}  // namespace

void drawMonogram(Gdiplus::Graphics& graphics) {
    const std::int32_t depth = graphics.Save();
    // The offset comes before the scale so that it stays in design units: local x 58.5 lands at 22
    // + 58.5 * 0.65, about 60.
    graphics.TranslateTransform(22.0f, 15.0f);
    graphics.ScaleTransform(0.65f, 0.65625f);

    // An open ring, a swung stroke and a peak: the signal, its motion and the
    // resonance that is taken out of it.
    Gdiplus::GraphicsPath ring;
    // Sweeping 325 degrees from -35 ends at 290, which leaves a 35 degree gap at the upper right.
    ring.AddArc(2.0f, 3.0f, 17.0f, 24.0f, -35.0f, 325.0f);

    Gdiplus::GraphicsPath swing;
    // Each curve starts at the point where the one before ended, so the three read as one stroke;
    // move such shared points in pairs.
    swing.AddBezier(37.0f, 7.0f, 33.5f, 2.0f, 24.5f, 3.0f, 24.5f, 9.5f);
    swing.AddBezier(24.5f, 9.5f, 24.5f, 15.5f, 37.0f, 14.0f, 37.0f, 21.0f);
    swing.AddBezier(37.0f, 21.0f, 37.0f, 28.0f, 27.0f, 28.5f, 23.5f, 23.5f);

    Gdiplus::GraphicsPath peak;
    peak.AddLine(41.5f, 27.0f, 45.0f, 6.0f);
    peak.AddLine(45.0f, 6.0f, 50.5f, 19.0f);
    peak.AddLine(50.5f, 19.0f, 56.0f, 3.0f);
    peak.AddLine(56.0f, 3.0f, 58.5f, 27.0f);

    const Gdiplus::Pen cyanPen(layout::cyan, 3.3f, 1);
    const Gdiplus::Pen amberPen(layout::amber, 3.3f, 1);
    const Gdiplus::Pen magentaPen(layout::magenta, 3.3f, 1);
    graphics.DrawPath(&cyanPen, &ring);
    graphics.DrawPath(&amberPen, &swing);
    graphics.DrawPath(&magentaPen, &peak);
    graphics.Restore(depth);
}

void drawLogo(Gdiplus::Graphics& graphics) {
    const Gdiplus::FontFamily regular(L"Segoe UI");
    const Gdiplus::FontFamily light(L"Segoe UI Light");
    Gdiplus::GraphicsPath word;
    word.AddString(L"lumetta", -1, &regular, 1, 27.0f, Gdiplus::PointF(0.0f, 0.0f), nullptr);
    Gdiplus::GraphicsPath suffix;
    suffix.AddString(L"(e)", -1, &light, 0, 27.0f, Gdiplus::PointF(0.0f, 0.0f), nullptr);

    const Gdiplus::RectF wordBox = fillBounds(word);
    const Gdiplus::RectF suffixBox = fillBounds(suffix);
    const Gdiplus::SolidBrush brush(layout::ink);
    // Subtracting the ink's own left edge cancels the first glyph's side bearing: with X at 2 the
    // path moves by 20 and its ink starts at 22.
    fillMoved(graphics, word, 22.0f - wordBox.X, 43.0f, brush);
    // The suffix starts 2.5 units after the word's ink: a word 90 wide puts it at 114.5.
    fillMoved(graphics, suffix, wordBox.Width + 22.0f + 2.5f - suffixBox.X, 43.0f, brush);
}

}  // namespace veyra::kest::paint
