#include <gtest/gtest.h>

#include "draw/gdiplus/graphics.h"
#include "draw/gdiplus/linear_gradient_brush.h"
#include "draw/gdiplus/path_gradient_brush.h"
#include "support/raster.h"

namespace {

using Gdiplus::Color;
using Gdiplus::Graphics;
using Gdiplus::RectF;
using veyra::draw::testing::Canvas;

TEST(SolidBrush, FillsNonZeroWinding) {
    Canvas canvas(40, 40);
    Graphics g(canvas.context());
    Gdiplus::GraphicsPath twice;  // same square twice, same direction
    twice.AddRectangle(RectF(5, 5, 30, 30));
    twice.AddRectangle(RectF(10, 10, 20, 20));
    const Gdiplus::SolidBrush brush(Color(200, 10, 20, 30));
    g.FillPath(&brush, &twice);
    const auto p = canvas.at(20, 20);
    EXPECT_EQ(p.a, 200);  // once, not twice, and not a hole
    EXPECT_NEAR(p.r, 10, 1);
    EXPECT_NEAR(p.b, 30, 1);
    EXPECT_EQ(canvas.at(2, 2).a, 0);
}

TEST(LinearGradientBrush, StopsAndExtendedEnds) {
    Canvas canvas(100, 10);
    Graphics g(canvas.context());
    const Gdiplus::LinearGradientBrush brush(
        {10, 0}, {90, 0}, {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255)},
        {0.0f, 0.25f, 1.0f});
    g.FillRectangle(&brush, RectF(0, 0, 100, 10));
    struct Probe {
        int x, r, g, b;
    };
    const Probe probes[] = {
        {2, 255, 0, 0},      // before the start: start colour
        {10, 255, 0, 0},     // start (pixel centre 10.5 is one step in)
        {30, 0, 255, 0},     // second stop at 10 + 0.25 * 80
        {70, 0, 83, 172},    // 40.5 of 60 units from green to blue
        {97, 0, 0, 255},     // after the end: end colour
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.x);
        const auto px = canvas.at(p.x, 5);
        EXPECT_NEAR(px.r, p.r, 6);
        EXPECT_NEAR(px.g, p.g, 6);
        EXPECT_NEAR(px.b, p.b, 6);
        EXPECT_EQ(px.a, 255);
    }
}

TEST(PathGradientBrush, RadialFromTheCentrePointToTheEllipse) {
    Canvas canvas(120, 80);
    Graphics g(canvas.context());
    // An ellipse 100 x 60 with its centre point off centre.
    const Gdiplus::PathGradientBrush brush(10, 10, 100, 60, {40, 40}, Color(255, 255, 255),
                                           Color(255, 0, 0, 0));
    g.FillEllipse(&brush, 10, 10, 100, 60);
    EXPECT_GT(canvas.at(40, 40).r, 245);
    // On the line from the centre point to the right end (110, 40): t = 0.5.
    EXPECT_NEAR(canvas.at(75, 40).r, 128, 6);
    EXPECT_LT(canvas.at(108, 40).r, 20);
    EXPECT_EQ(canvas.at(5, 5).a, 0);  // outside the ellipse nothing is painted
    const auto box = canvas.inkBounds();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->left, 10);
    EXPECT_EQ(box->right, 109);
}

TEST(PathGradientBrush, FlatRectangleDrawsNothingAndKeepsTheContext) {
    Canvas canvas(20, 20);
    Graphics g(canvas.context());
    const Gdiplus::PathGradientBrush flat(0, 0, 0, 10, {0, 5}, Color(255, 255, 255),
                                          Color(255, 255, 255));
    g.FillRectangle(&flat, RectF(0, 0, 20, 20));
    EXPECT_TRUE(canvas.blank());
    EXPECT_EQ(cairo_status(canvas.context()), CAIRO_STATUS_SUCCESS);
}

}  // namespace
