/*
 * Draws arcs and lines with pens and probes the pixels around them for where the stroke ends, how
 * it turns corners and which colour it takes. A stroke lies half its width to either side of the
 * path, and the expected pixel positions follow from that. Angles run clockwise on screen because
 * y points down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "draw/gdiplus/graphics.h"
#include "draw/gdiplus/linear_gradient_brush.h"
#include "support/raster.h"

namespace {

using Gdiplus::Color;
using Gdiplus::Graphics;
using Gdiplus::Pen;
using Gdiplus::PointF;
using veyra::draw::testing::Canvas;

const Color kWhite(255, 255, 255);

bool inked(const Canvas& c, double x, double y) {
    // Truncation picks the pixel that holds the point, and the threshold of 100 out of 255 accepts
    // a pixel about two fifths covered by opaque white.
    return c.at(static_cast<int>(x), static_cast<int>(y)).a > 100;
}

struct ArcCase {
    const char* name;
    float start, sweep;
    double fromDeg, toDeg;  // the arc, clockwise on screen from fromDeg
};

// Probes every 15 degrees around the circle, just on the stroke: inked
// exactly where the arc runs.
TEST(DrawArc, CoversExactlyItsPartOfTheCircle) {
    const ArcCase cases[] = {
        {"lower right quarter", 0, 90, 0, 90},
        {"negative sweep: upper right", 0, -90, -90, 0},
        {"upper left, starting at 180", 180, 90, 180, 270},
        {"half from 90", 90, 180, 90, 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(120, 120);
        Graphics g(canvas.context());
        const Pen pen(kWhite, 3.0f);
        g.TranslateTransform(10, 10);
        g.DrawArc(&pen, 0, 0, 100, 100, c.start, c.sweep);
        const double from = std::fmod(c.fromDeg + 360.0, 360.0);
        const double span = c.toDeg - c.fromDeg;
        for (int deg = 0; deg < 360; deg += 15) {
            const double a = deg * std::numbers::pi / 180.0;
            const double x = 60 + 50 * std::cos(a), y = 60 + 50 * std::sin(a);
            // Clockwise distance from the arc's start, kept in 0 to 360. In the upper right case
            // from is 270 and span 90, so 300 degrees gives 30 and must be inked, while 90 gives
            // 180 and must not.
            const double rel = std::fmod(deg - from + 360.0, 360.0);
            // Keep clear of the butt ends, where coverage is partial.
            if (rel > 2 && rel < span - 2) {
                EXPECT_TRUE(inked(canvas, x, y)) << deg;
            }
            if (rel > span + 8 && rel < 352) {
                EXPECT_FALSE(inked(canvas, x, y)) << deg;
            }
        }
    }
}

TEST(DrawArc, QuarterFromZeroRunsFromRightToBottom) {
    Canvas canvas(120, 120);
    Graphics g(canvas.context());
    const Pen pen(kWhite, 2.0f);
    g.DrawArc(&pen, 0, 0, 100, 100, 0, 90);
    const auto box = canvas.inkBounds(64);
    ASSERT_TRUE(box);
    // The butt ends sit on the lines x = 100 ... and y = 100, one pen width.
    EXPECT_EQ(box->left, 50);
    EXPECT_EQ(box->top, 50);
    EXPECT_EQ(box->right, 100);
    EXPECT_EQ(box->bottom, 100);
    EXPECT_TRUE(inked(canvas, 50 + 50 * std::sqrt(0.5), 50 + 50 * std::sqrt(0.5)));
}

struct CapCase {
    const char* name;
    int rounded;
    bool capInk;     // beyond the end, on the axis
    bool cornerInk;  // outer corner of a right-angle join
};

TEST(PenFlag, RoundedCapsAndJoinsTogether) {
    const CapCase cases[] = {{"butt and miter", 0, false, true}, {"rounded", 1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        Graphics g(canvas.context());
        const Pen pen(kWhite, 10.0f, c.rounded);
        const PointF corner[] = {{20, 50}, {80, 50}, {80, 90}};
        g.DrawLines(&pen, corner, 3);
        EXPECT_EQ(inked(canvas, 17, 50), c.capInk);
        // The pixel's centre lies about 5.7 from the end point (20, 50), past the round cap's
        // radius of 5, yet a square cap would cover it.
        EXPECT_FALSE(inked(canvas, 16, 45));  // a cap is never square
        // A miter fills the corner out to (85, 45); a round join stops 5 from (80, 50), and this
        // pixel's centre is about 6.4 away.
        EXPECT_EQ(inked(canvas, 84, 45), c.cornerInk);
        EXPECT_TRUE(inked(canvas, 50, 50));
    }
}

TEST(DrawLines, FewerThanTwoPointsDrawNothing) {
    Canvas canvas(20, 20);
    Graphics g(canvas.context());
    // With round caps Cairo paints a dot for a zero-length line, so a path made from a lone point
    // could show here.
    const Pen pen(kWhite, 4.0f, 1);
    const PointF one[] = {{10, 10}};
    g.DrawLines(&pen, one, 1);
    g.DrawLines(&pen, nullptr, 5);
    EXPECT_TRUE(canvas.blank());
}

TEST(GradientPen, StrokesWithTheGradient) {
    Canvas canvas(100, 20);
    Graphics g(canvas.context());
    const Gdiplus::LinearGradientBrush ramp({0, 0}, {100, 0}, Color(255, 0, 0), Color(0, 0, 255));
    const Pen pen(&ramp, 6.0f);
    g.DrawLine(&pen, 0, 10, 100, 10);
    const auto left = canvas.at(2, 10);
    const auto middle = canvas.at(50, 10);
    const auto right = canvas.at(97, 10);
    EXPECT_GT(left.r, 240);
    EXPECT_LT(left.b, 15);
    // Pixel 50 has its centre at 50.5 of 100, so red and blue are both near half.
    EXPECT_NEAR(middle.r, 127, 4);
    EXPECT_NEAR(middle.b, 127, 4);
    EXPECT_GT(right.b, 240);
    // Only the stroke is painted, not the gradient's whole plane.
    const auto box = canvas.inkBounds();
    ASSERT_TRUE(box);
    // Width 6 around y = 10 covers 7 to 13, hence rows 7 to 12.
    EXPECT_EQ(box->top, 7);
    EXPECT_EQ(box->bottom, 12);
}

TEST(PenCopy, KeepsItsOwnColourAfterCopying) {
    Pen original(Color(255, 0, 0), 2.0f);
    Pen copy = original;
    // Changing the original after the copy shows whether the two share a colour source.
    original.SetColor(Color(0, 255, 0));
    Canvas canvas(10, 10);
    Graphics g(canvas.context());
    g.DrawLine(&copy, 0, 5, 10, 5);
    EXPECT_EQ(canvas.at(5, 5).r, 255);
    EXPECT_EQ(canvas.at(5, 5).g, 0);
}

}  // namespace
