/*
 * Paints a push button in layers from back to front: shadow, gradient body, accent line, label.
 * The role picks the colours, and the active flag switches body, accent and label together.
 * Unusable rectangles are turned away before any graphics state is saved; after that, everything
 * runs between one Save and its Restore, so an early return added in between would leak the clip
 * and antialiasing to the caller.
 */
#include "draw/controls/draw_button.h"

#include <algorithm>
#include <cmath>

#include "draw/controls/colors.h"
#include "draw/controls/draw_text.h"
#include "draw/gdiplus/linear_gradient_brush.h"

namespace veyra::design::win {

namespace {

// One pass over the accent line: its opacity from 0 to 255 and its pen width.
struct AccentStroke {
    std::uint8_t alpha;
    float width;
};

// Wide faint strokes under narrow bright ones read as a glow.
constexpr AccentStroke kActiveGlow[] = {{46, 9.0f}, {87, 6.0f}, {140, 3.8f}, {255, 2.0f}};
constexpr AccentStroke kInactiveLine = {120, 1.3f};

Gdiplus::GraphicsPath roundedBody(float x, float y, float w, float h) {
    // The radius stops at 7 and at half the shorter side, so opposite corners cannot overlap. For
    // the sizes drawButton accepts it is always 7, since a height of 16 already allows 7.5.
    const float r = std::min(std::min(h - 1.0f, w) * 0.5f, 7.0f);
    const float d = 2.0f * r;
    // The body ends one unit above the rectangle, leaving room for the shadow that is shifted down
    // by one.
    const float bottom = y + h - 1.0f;
    Gdiplus::GraphicsPath path;
    // Clockwise from the top left; each arc is joined to the one before by a straight edge.
    path.AddArc(x, y, d, d, 180.0f, 90.0f);
    path.AddArc(x + w - d, y, d, d, 270.0f, 90.0f);
    path.AddArc(x + w - d, bottom - d, d, d, 0.0f, 90.0f);
    path.AddArc(x, bottom - d, d, d, 90.0f, 90.0f);
    path.CloseFigure();
    return path;
}

}  // namespace

void drawButton(Gdiplus::Graphics& graphics, Gdiplus::RectF rect, const wchar_t* label,
                ColorRole role, bool active) {
    const float x = rect.X, y = rect.Y, w = rect.Width, h = rect.Height;
    // The negated test also turns away NaN sizes, and a non-finite position
    // has nowhere to draw.
    if (!(w >= 16.0f && h >= 16.0f) || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(w) || !std::isfinite(h))
        return;

    const std::int32_t entry = graphics.Save();
    graphics.SetAntiAlias(true);
    // The margin leaves room for the glow: its widest stroke reaches 4.5 below a line at h - 0.8,
    // so 3.7 beyond the rectangle.
    graphics.IntersectClip(Gdiplus::RectF(x - 5.0f, y - 5.0f, w + 10.0f, h + 10.0f));

    const Gdiplus::GraphicsPath body = roundedBody(x, y, w, h);

    Gdiplus::GraphicsPath shadow;
    cairo_matrix_t down;
    cairo_matrix_init_translate(&down, 0.0, 1.0);
    shadow.AddPath(body, down);
    const Gdiplus::SolidBrush shadowBrush(Gdiplus::Color(100, 0, 0, 0));
    graphics.FillPath(&shadowBrush, &shadow);

    const GradientPair bodyColors = buttonBodyColors(role, active);
    const Gdiplus::LinearGradientBrush bodyBrush({x, y}, {x, y + h}, bodyColors.first,
                                                 bodyColors.second);
    graphics.FillPath(&bodyBrush, &body);

    const Gdiplus::Color accent = accentColor(role);
    const float lineY = y + h - 0.8f;
    auto accentLine = [&](AccentStroke s) {
        const Gdiplus::Pen pen(accent.withAlpha(s.alpha), s.width, 1);
        graphics.DrawLine(&pen, x + 6.0f, lineY, x + w - 6.0f, lineY);
    };
    if (active) {
        // The table runs from widest to narrowest, so the bright core lands on top.
        for (const AccentStroke& s : kActiveGlow) accentLine(s);
    } else {
        accentLine(kInactiveLine);
    }

    // The label box ends 3 units above the rectangle's bottom, clear of the accent's core.
    drawText(graphics, label, Gdiplus::RectF(x + 3.0f, y + 1.0f, w - 6.0f, h - 4.0f), 14.0f,
             active ? Gdiplus::Color(255, 255, 255) : Gdiplus::Color(207, 213, 214), false, active);

    graphics.Restore(entry);
}

}  // namespace veyra::design::win
