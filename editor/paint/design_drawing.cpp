/*
 * Turns requests for rectangles, rounded shapes and text into Graphics calls, making the brushes,
 * pens and fonts anew on each call and keeping no state. Filled and outlined shapes share one path
 * builder, so both follow the same corners for the same rectangle and radius.
 */
#include "editor/paint/design_drawing.h"

#include <algorithm>

#include "draw/gdiplus/font.h"
#include "draw/gdiplus/pen.h"
#include "draw/gdiplus/solid_brush.h"
#include "draw/gdiplus/string_format.h"

namespace veyra::kest::paint {

void fill(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, Gdiplus::Color colour) {
    const Gdiplus::SolidBrush brush(colour);
    graphics.FillRectangle(&brush, rect);
}

void roundedPath(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& r, float radius) {
    // The corner diameter cannot exceed the shorter side: a 40 x 10 rectangle with radius 8 gets
    // 10 instead of 16, hence half-circle ends. Negative input ends at 0 and takes the
    // square-cornered branch.
    const float d = std::max(0.0f, std::min({2.0f * radius, r.Width, r.Height}));
    if (d <= 0.0f) {
        path.AddRectangle(r);
        return;
    }
    const float right = r.X + r.Width;
    const float bottom = r.Y + r.Height;
    // The arcs run clockwise from the left edge, each starting on the side where the last one
    // ended, so joining lines form the straight edges and CloseFigure adds the left one.
    path.AddArc(r.X, r.Y, d, d, 180.0f, 90.0f);
    path.AddArc(right - d, r.Y, d, d, 270.0f, 90.0f);
    path.AddArc(right - d, bottom - d, d, d, 0.0f, 90.0f);
    path.AddArc(r.X, bottom - d, d, d, 90.0f, 90.0f);
    path.CloseFigure();
}

void rounded(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, Gdiplus::Color colour, float radius) {
    Gdiplus::GraphicsPath path;
    roundedPath(path, rect, radius);
    const Gdiplus::SolidBrush brush(colour);
    graphics.FillPath(&brush, &path);
}

void outline(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, Gdiplus::Color colour, float radius) {
    Gdiplus::GraphicsPath path;
    roundedPath(path, rect, radius);
    const Gdiplus::Pen pen(colour, 1.0f);
    graphics.DrawPath(&pen, &path);
}

void text(Gdiplus::Graphics& graphics, const std::wstring& string, const Gdiplus::RectF& rect,
          float size, Gdiplus::Color colour, bool bold, bool light, Align alignment) {
    const Gdiplus::Font font(Gdiplus::font(light && !bold ? L"Segoe UI Light" : L"Segoe UI", size, bold ? 1 : 0),
                             size);
    // Align's numbers are passed on unchanged as the string alignment, so its values must keep
    // matching near, centre and far.
    const Gdiplus::StringFormat format(static_cast<std::int32_t>(alignment), Gdiplus::StringAlignmentCenter);
    const Gdiplus::SolidBrush brush(colour);
    graphics.DrawString(string.c_str(), static_cast<int>(string.size()), &font, rect, &format, &brush);
}

}  // namespace veyra::kest::paint
