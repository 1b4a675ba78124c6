/*
 * Paints a rotary knob from back to front in fixed design units around the origin, and lets the
 * transformation place and size it. Pen widths, ticks and shadow therefore scale along with the
 * face. Pointer and scale ticks share one angle convention, which is what makes the pointer line
 * up with the marks. The changed transformation lasts until the closing Restore.
 */
#include "draw/controls/draw_knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "draw/controls/colors.h"
#include "draw/gdiplus/linear_gradient_brush.h"
#include "draw/gdiplus/path_gradient_brush.h"

namespace veyra::design::win {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// A point at radius rho and angle a, with angles counter-clockwise from +x as
// on a y-up dial.
Gdiplus::PointF dialPoint(double rho, double degrees) {
    const double a = degrees * kRadiansPerDegree;
    // Screen y grows downwards, hence the minus sign: 225 degrees at radius 50 gives (-35.4,
    // 35.4), the lower left.
    return {static_cast<float>(rho * std::cos(a)), static_cast<float>(-rho * std::sin(a))};
}

void radialLine(Gdiplus::Graphics& g, const Gdiplus::Pen& pen, double inner, double outer,
                double degrees) {
    const Gdiplus::PointF a = dialPoint(inner, degrees);
    const Gdiplus::PointF b = dialPoint(outer, degrees);
    g.DrawLine(&pen, a.X, a.Y, b.X, b.Y);
}

}  // namespace

// The scale spans 270 degrees from 225 (lower left, value 0) down to -45
// (lower right, value 1).
double knobPointerAngle(double value) {
    // Infinities of either sign count as 0 just like NaN, so only finite values above 1 stop at
    // the right end.
    const double v = std::isfinite(value) ? value : 0.0;
    if (v < 0.0) return 225.0;
    // A value of 0.5 gives 90 degrees, straight up.
    return 225.0 - 270.0 * std::min(v, 1.0);
}

void drawKnob(Gdiplus::Graphics& graphics, float cx, float cy, float radius, double value,
              ColorRole role, bool big) {
    // NaN or infinite geometry would leave a singular transformation, which
    // breaks every later drawing on the context.
    if (!(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(cx) || !std::isfinite(cy))
        return;
    const std::int32_t entry = graphics.Save();
    graphics.SetAntiAlias(true);

    const float R = big ? 60.0f : 40.0f;
    // Translate before scale, so that the centre itself is not scaled. A small knob of radius 30
    // is drawn at 0.75 of its design size.
    graphics.TranslateTransform(cx, cy);
    graphics.ScaleTransform(radius / R, radius / R);

    {
        const float side = 2.0f * R + 18.0f;
        // Centred horizontally but 13 units below the knob's centre, so the shadow falls
        // downwards.
        const float left = -9.0f - R, top = 4.0f - R;
        const Gdiplus::PathGradientBrush shadow(left, top, side, side, {2.0f, 8.0f},
                                                Gdiplus::Color(170, 0, 0, 0),
                                                Gdiplus::Color(0, 0, 0, 0));
        graphics.FillEllipse(&shadow, left, top, side, side);
    }
    {
        const Gdiplus::LinearGradientBrush base({-R, -R}, {R, R}, Gdiplus::Color(30, 32, 33),
                                                Gdiplus::Color(2, 3, 3));
        // One unit larger than the face all round, which leaves a dark edge behind the rim.
        graphics.FillEllipse(&base, -1.0f - R, -1.0f - R, 2.0f * R + 2.0f, 2.0f * R + 2.0f);
    }
    {
        const Gdiplus::LinearGradientBrush face(
            {-0.7f * R, -R}, {0.5f * R, R},
            {Gdiplus::Color(37, 39, 40), Gdiplus::Color(24, 26, 27), Gdiplus::Color(8, 10, 11),
             Gdiplus::Color(3, 4, 4)},
            {0.0f, 0.28f, 0.72f, 1.0f});
        graphics.FillEllipse(&face, -R, -R, 2.0f * R, 2.0f * R);
    }
    {
        const GradientPair rimColors = knobRimColors(role);
        const Gdiplus::LinearGradientBrush rimBrush({-R, -R}, {R, R}, rimColors.first,
                                                    rimColors.second);
        const Gdiplus::Pen rim(&rimBrush, big ? 2.35f : 1.75f, 0);
        graphics.DrawEllipse(&rim, -R, -R, 2.0f * R, 2.0f * R);
    }
    {
        const Gdiplus::Pen reflection(Gdiplus::Color(38, 234, 240, 240), 0.65f, 0);
        // Arc angles run clockwise from +x here, unlike in dialPoint: the highlight starts at the
        // left, passes over the top and ends at the upper right.
        graphics.DrawArc(&reflection, 2.0f - R, 2.0f - R, 2.0f * R - 4.0f, 2.0f * R - 4.0f,
                         195.0f, 110.0f);
    }
    {
        // The scale reaches beyond the face, to 1.3 times the given radius on the big knob and
        // 1.375 times on the small one, so callers must leave that much room.
        const double outer = big ? 78.0 : 55.0;
        const Gdiplus::Pen major(Gdiplus::Color(245, 229, 233, 233), 1.7f, 1);
        const Gdiplus::Pen minor(Gdiplus::Color(224, 229, 233, 233), 1.25f, 1);
        for (int i = 0; i <= 10; ++i) {
            // Ticks 0, 5 and 10 are the long ones, at 225, 90 and -45 degrees. Tick i sits where
            // knobPointerAngle puts the value i / 10, so the two formulas must change together.
            const bool isMajor = i % 5 == 0;
            radialLine(graphics, isMajor ? major : minor, outer - (isMajor ? 10.0 : 6.0), outer,
                       225.0 - 27.0 * i);
        }
    }
    {
        const double angle = knobPointerAngle(value);
        const Gdiplus::Pen shade(Gdiplus::Color(120, 0, 0, 0), big ? 4.9f : 3.8f, 1);
        const Gdiplus::Pen pointer(Gdiplus::Color(245, 246, 244), big ? 3.5f : 2.6f, 1);
        // The wider dark stroke goes first and shows as a thin outline, 0.7 units on each side of
        // the big pointer and 0.6 on the small one.
        radialLine(graphics, shade, 0.57 * R, R - 5.0, angle);
        radialLine(graphics, pointer, 0.57 * R, R - 5.0, angle);
    }

    graphics.Restore(entry);
}

}  // namespace veyra::design::win
