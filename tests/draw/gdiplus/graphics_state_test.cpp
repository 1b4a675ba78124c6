/*
 * Checks the state a Graphics keeps on a Cairo context: the save stack, the transform, the clip,
 * clearing, image drawing and antialiasing. Save returns the depth before it pushes, and Restore
 * pops back to such a number, so a saved value names the state to return to. A Cairo context keeps
 * its first error and then ignores drawing, so the stack tests also ask for its status.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "draw/gdiplus/graphics.h"
#include "support/raster.h"

namespace {

using Gdiplus::Color;
using Gdiplus::Graphics;
using Gdiplus::RectF;
using veyra::draw::testing::Canvas;

bool isIdentity(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1 && m.x0 == 0 && m.y0 == 0;
}

TEST(GraphicsState, SaveCountsAndRestoreAndDestructorPop) {
    Canvas canvas(10, 10);
    {
        Graphics g(canvas.context());
        EXPECT_EQ(g.Save(), 0);
        g.TranslateTransform(3, 4);
        EXPECT_EQ(g.Save(), 1);
        g.ScaleTransform(2, 2);
        EXPECT_EQ(g.Save(), 2);
        EXPECT_EQ(g.depth(), 3);
        // Pops the two upper saves, which brings back the state that the second Save stored:
        // translated, not yet scaled. The origin therefore maps to (3, 4).
        g.Restore(1);
        EXPECT_EQ(g.depth(), 1);
        double x = 0, y = 0;
        cairo_user_to_device(canvas.context(), &x, &y);
        EXPECT_EQ(x, 3);
        EXPECT_EQ(y, 4);
        g.Restore(5);  // deeper than held: nothing to pop
        EXPECT_EQ(g.depth(), 1);
        g.Save();
        // Left unrestored with two saves still held, so the closing brace makes the destructor pop
        // them.
        g.RotateTransform(90);
    }
    EXPECT_TRUE(isIdentity(canvas.context()));
    EXPECT_EQ(cairo_status(canvas.context()), CAIRO_STATUS_SUCCESS);
}

// A collapsed or non-finite space draws nothing, and the context survives
// it: what is drawn after restoring still lands.
TEST(GraphicsState, DegenerateTransformDrawsNothingUntilRestored) {
    const Gdiplus::SolidBrush white(Color(255, 255, 255));
    const std::pair<const char*, void (*)(Graphics&)> cases[] = {
        {"zero scale", [](Graphics& g) { g.ScaleTransform(0, 1); }},
        {"NaN translation", [](Graphics& g) { g.TranslateTransform(std::nanf(""), 0); }},
        {"infinite rotation", [](Graphics& g) { g.RotateTransform(INFINITY); }},
    };
    for (const auto& [name, collapse] : cases) {
        SCOPED_TRACE(name);
        Canvas canvas(20, 20);
        Graphics g(canvas.context());
        const std::int32_t entry = g.Save();
        collapse(g);
        g.Save();
        g.TranslateTransform(1, 1);
        g.FillRectangle(&white, RectF(0, 0, 20, 20));
        g.Clear(Color(255, 0, 0, 0));
        // Pops only the inner save. The collapsed transform is still in force, so the fill after
        // it must also leave nothing.
        g.Restore(entry + 1);
        g.FillRectangle(&white, RectF(0, 0, 20, 20));
        EXPECT_TRUE(canvas.blank());
        // Returns to the state stored before the collapse, where drawing works again.
        g.Restore(entry);
        g.FillRectangle(&white, RectF(0, 0, 5, 5));
        EXPECT_EQ(canvas.at(2, 2).a, 255);
        EXPECT_EQ(cairo_status(canvas.context()), CAIRO_STATUS_SUCCESS);
    }
}

TEST(GraphicsState, RotationIsClockwiseOnScreen) {
    Canvas canvas(100, 100);
    Graphics g(canvas.context());
    g.Save();
    g.TranslateTransform(50, 50);
    g.RotateTransform(90);
    const Gdiplus::SolidBrush white(Color(255, 255, 255));
    // The corners (10, -2) and (30, 2) turn to x from -2 to 2 and y from 10 to 30, and the move by
    // 50 gives x 48 to 52 and y 60 to 80. Boxes are inclusive, so the last pixels are 51 and 79.
    g.FillRectangle(&white, RectF(10, -2, 20, 4));  // along +x before rotating
    const auto box = canvas.inkBounds(128);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->left, 48);
    EXPECT_EQ(box->right, 51);
    EXPECT_EQ(box->top, 60);
    EXPECT_EQ(box->bottom, 79);
}

TEST(GraphicsClear, CopiesColourAndAlphaInsideTheClipOnly) {
    Canvas canvas(40, 40);
    canvas.fill(1, 1, 1, 1);
    Graphics g(canvas.context());
    g.Save();
    // The clip covers pixels 10 to 29 both ways, so 9 and 30 lie just outside.
    g.IntersectClip(RectF(10, 10, 20, 20));
    g.Clear(Color(0, 0, 0, 0));
    EXPECT_EQ(canvas.at(10, 10).a, 0);
    EXPECT_EQ(canvas.at(29, 29).a, 0);
    EXPECT_EQ(canvas.at(9, 20).a, 255);
    EXPECT_EQ(canvas.at(30, 20).a, 255);
    EXPECT_EQ(canvas.at(20, 9).a, 255);

    g.Clear(Color(128, 255, 0, 0));  // half alpha replaces, does not blend
    const auto p = canvas.at(20, 20);
    EXPECT_EQ(p.a, 128);
    EXPECT_NEAR(p.r, 255, 2);
    EXPECT_EQ(p.g, 0);
    // The state is handed back: drawing still blends over.
    EXPECT_EQ(cairo_get_operator(canvas.context()), CAIRO_OPERATOR_OVER);
    g.Restore(0);
    g.Clear(Color(255, 0, 0, 255));  // no clip: the whole surface
    EXPECT_EQ(canvas.at(0, 0).b, 255);
    EXPECT_EQ(canvas.at(39, 39).a, 255);
}

TEST(GraphicsImage, ScalesTheWholeImageIntoTheRectangle) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
    cairo_t* icr = cairo_create(image);
    cairo_rectangle(icr, 0, 0, 1, 1);
    cairo_set_source_rgb(icr, 1, 0, 0);
    cairo_fill(icr);
    cairo_rectangle(icr, 1, 0, 1, 1);
    cairo_set_source_rgb(icr, 0, 0, 1);
    cairo_fill(icr);
    cairo_destroy(icr);

    Canvas canvas(50, 50);
    Graphics g(canvas.context());
    // Both image pixels grow tenfold: red covers x 10 to 19 and blue 20 to 29. The colour probes
    // at 12 and 27 stay away from the seam, where scaling may blend the two.
    g.DrawImage(image, RectF(10, 10, 20, 10));
    cairo_surface_destroy(image);
    EXPECT_EQ(canvas.at(12, 15).r, 255);
    EXPECT_EQ(canvas.at(27, 15).b, 255);
    const auto box = canvas.inkBounds();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->left, 10);
    EXPECT_EQ(box->right, 29);
    EXPECT_EQ(box->top, 10);
    EXPECT_EQ(box->bottom, 19);
}

TEST(GraphicsAntiAlias, OffLeavesHardEdges) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        Canvas canvas(40, 40);
        Graphics g(canvas.context());
        g.SetAntiAlias(on);
        const Gdiplus::SolidBrush white(Color(255, 255, 255));
        g.FillEllipse(&white, 5.3f, 5.3f, 29.0f, 29.0f);
        veyra::draw::testing::useBuildFonts();
        const Gdiplus::Font font(L"Segoe UI", 11.3f);
        g.DrawString(L"Qa", -1, &font, RectF(1.3f, 1.3f, 30, 20), nullptr, &white);
        bool partial = false;
        // True for an alpha other than 0 or 255, the mark of a partly covered pixel. The
        // fractional positions above give such pixels when antialiasing is on.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) partial |= canvas.at(x, y).a % 255 != 0;
        EXPECT_EQ(partial, on);
    }
}

}  // namespace
