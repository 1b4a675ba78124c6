/*
 * Draws knobs and measures them from their pixels: pointer direction and length, tick reach, rim
 * colour per role, and the inputs that must draw nothing. The pointer is found by averaging the
 * positions of light pixels within the face, which gives an angle and a radius to compare with the
 * geometry. Big and small knobs have different design radii, 60 and 40, and are scaled to the
 * radius asked for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "draw/controls/controls.h"
#include "support/raster.h"

namespace {

using namespace veyra::design::win;
using veyra::draw::testing::Canvas;
using veyra::draw::testing::Pixel;

// All three colour channels must be high, which leaves out saturated accent colours such as cyan
// with its low red.
bool light(const Pixel& p) {
    return p.a > 200 && p.r > 200 && p.g > 200 && p.b > 200;
}

// With no matching pixels all fields stay 0, which looks like a pointer to the right, so test
// count before using the angle.
struct Centroid {
    double angle = 0;  // degrees, counter-clockwise from +x with y up
    double radius = 0;
    int count = 0;
};

// Where the light pointer pixels sit inside the face (the ticks are outside
// it and the rim reflection is faint).
Centroid pointerOf(const Canvas& c, double cx, double cy, double maxRadius) {
    double sx = 0, sy = 0;
    Centroid out;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            // Distances are taken from pixel centres, hence the half; without it the centroid
            // would lean up and to the left.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (std::hypot(dx, dy) > maxRadius || !light(c.at(x, y))) continue;
            sx += dx;
            sy += dy;
            ++out.count;
        }
    }
    if (out.count == 0) return out;
    sx /= out.count;
    sy /= out.count;
    // Canvas y grows downwards, so it is negated: pixels straight above the centre have sy < 0 and
    // give 90 degrees.
    out.angle = std::atan2(-sy, sx) * 180.0 / std::numbers::pi;
    out.radius = std::hypot(sx, sy);
    return out;
}

// The pointer sweeps 270 degrees clockwise from 225, so the angle is 225 - 270 * value. A value of
// 0.25 gives 157.5.
TEST(KnobPointer, PointsWhereTheValueSays) {
    struct Case {
        const char* name;
        double value;
        double angle;
    };
    const Case cases[] = {
        {"0: lower left", 0.0, 225.0 - 360.0},
        {"0.5: straight up", 0.5, 90.0},
        {"1: lower right", 1.0, -45.0},
        {"NaN reads as 0", std::numeric_limits<double>::quiet_NaN(), -135.0},
        {"-0.5 stops at 0", -0.5, -135.0},
        {"2 stops at 1", 2.0, -45.0},
        {"0.25", 0.25, 157.5},
    };
    for (bool big : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (big ? " big" : " small"));
            Canvas canvas(200, 200);
            Gdiplus::Graphics g(canvas.context());
            drawKnob(g, 100, 100, 60, c.value, ColorRole::cyan, big);
            const Centroid p = pointerOf(canvas, 100, 100, 58);
            ASSERT_GT(p.count, 20);
            // The remainder brings the difference into -180 to 180, so 225 and -135 count as the
            // same direction.
            EXPECT_NEAR(std::remainder(p.angle - c.angle, 360.0), 0.0, 2.0);
            // From 0.57 R to R - 5 in design units, scaled to a 60 radius.
            const double R = big ? 60.0 : 40.0;
            // The centroid of an even bar is its midpoint. Big: 34.2 to 55 gives 44.6. Small: 22.8
            // to 35 gives 28.9, or about 43.4 after scaling by 1.5.
            EXPECT_NEAR(p.radius, (0.57 * R + R - 5.0) / 2.0 * 60.0 / R, 2.5);
        }
    }
}

TEST(KnobScale, SmallKnobAtRadiusTwentyReachesTwentySevenAndAHalf) {
    Canvas canvas(80, 80);
    Gdiplus::Graphics g(canvas.context());
    // Centred on a pixel column so the 0.85-wide tick mostly covers it.
    drawKnob(g, 40.5f, 40, 20, 0.0, ColorRole::cyan, false);
    // The top major tick runs straight up from 22.5 to 27.5 units.
    auto tick = [&](int y) { return canvas.at(40, y).a > 150 && canvas.at(40, y).r > 150; };
    // Row 40 - r covers the radii r - 1 to r. Row 40 - 29 is past the tick's outer end and row 40
    // - 21 is in the gap between face and tick. The value 0 keeps the pointer at the lower left,
    // away from this column.
    EXPECT_TRUE(tick(40 - 27));
    EXPECT_TRUE(tick(40 - 23));
    EXPECT_FALSE(tick(40 - 29));
    EXPECT_FALSE(tick(40 - 21));
    const auto box = canvas.bounds([](const Pixel& p) { return p.a > 150 && p.r > 150; });
    ASSERT_TRUE(box);
    EXPECT_EQ(box->top, 40 - 28);  // nothing light reaches further up
}

TEST(KnobRim, OnlyAmberAndMagentaHaveTheirOwnRim) {
    // Value, size and position are fixed, so two canvases can differ only through the role.
    auto draw = [](Canvas& c, ColorRole role) {
        Gdiplus::Graphics g(c.context());
        drawKnob(g, 50, 50, 40, 0.3, role, true);
    };
    Canvas cyanKnob(100, 100);
    draw(cyanKnob, ColorRole::cyan);
    for (ColorRole role : {ColorRole::red, ColorRole::green, static_cast<ColorRole>(9)}) {
        Canvas other(100, 100);
        draw(other, role);
        EXPECT_TRUE(other.sameAs(cyanKnob)) << static_cast<int>(role);
    }
    for (ColorRole role : {ColorRole::amber, ColorRole::magenta}) {
        Canvas other(100, 100);
        draw(other, role);
        EXPECT_FALSE(other.sameAs(cyanKnob)) << static_cast<int>(role);
    }
    // The rim at the top of the face: gradient halfway, cyan-ish.
    const auto rim = cyanKnob.at(50, 10);
    // The value 0.3 puts the pointer at 144 degrees, clear of the top pixel sampled here.
    EXPECT_LT(rim.r, 40);
    EXPECT_GT(rim.g, 150);
}

TEST(KnobGeometry, UnusableRadiusOrCentreDrawsNothing) {
    const float nan = std::nanf("");
    struct Case {
        float cx, cy, radius;
    };
    // NaN and infinity need their own rows, since neither is caught by a test for radius <= 0.
    for (const Case c : {Case{50, 50, 0}, Case{50, 50, -3}, Case{50, 50, nan}, Case{nan, 50, 20},
                         Case{50, 50, INFINITY}}) {
        Canvas canvas(100, 100);
        Gdiplus::Graphics g(canvas.context());
        drawKnob(g, c.cx, c.cy, c.radius, 0.5, ColorRole::cyan, true);
        EXPECT_TRUE(canvas.blank());
        EXPECT_EQ(cairo_status(canvas.context()), CAIRO_STATUS_SUCCESS);
    }
}

}  // namespace
