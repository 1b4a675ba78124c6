/*
 * Draws buttons onto small in-memory canvases and reads the pixels back, to pin down when a button
 * is drawn, how its role picks colours and how far its ink reaches. Each case uses a fresh canvas,
 * since leftover ink would spoil the blank, equality and bounds checks. Expected pixels are worked
 * out from the rectangle, so they depend on the button's stroke widths and offsets.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "draw/controls/controls.h"
#include "support/raster.h"

namespace {

using namespace veyra::design::win;
using Gdiplus::RectF;
using veyra::draw::testing::Canvas;

// Selects the build's fonts before each test, so labels do not depend on what an earlier test set.
class Button : public ::testing::Test {
protected:
    void SetUp() override { veyra::draw::testing::useBuildFonts(); }
};

void drawOn(Canvas& canvas, RectF rect, ColorRole role, bool active,
            const wchar_t* label = L"Soft") {
    // The Graphics lives only for this call, so it is gone before the caller reads any pixels.
    Gdiplus::Graphics g(canvas.context());
    drawButton(g, rect, label, role, active);
}

// The smallest size is 16 in both directions, inclusive: 15 fails on either side and 16 by 16
// draws.
TEST_F(Button, TooSmallOrNonFiniteDrawsNothing) {
    struct Case {
        const char* name;
        RectF rect;
        bool draws;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"15 high", RectF(10, 10, 80, 15), false},
        {"15 wide", RectF(10, 10, 15, 30), false},
        {"16 by 16", RectF(10, 10, 16, 16), true},
        {"NaN height", RectF(10, 10, 80, nan), false},
        {"NaN x", RectF(nan, 10, 80, 30), false},
        {"infinite width", RectF(10, 10, INFINITY, 30), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(120, 60);
        drawOn(canvas, c.rect, ColorRole::cyan, true);
        EXPECT_EQ(!canvas.blank(), c.draws);
        // A cairo context that hits an error stays in error and ignores later drawing. A blank
        // canvas alone would not tell a clean refusal from a broken context.
        EXPECT_EQ(cairo_status(canvas.context()), CAIRO_STATUS_SUCCESS);
    }
}

TEST_F(Button, RolesOutsideTheRangeDrawAsCyan) {
    // The negative value matters because a check against the upper end alone would let it through
    // as a table index.
    for (int role : {7, -1, 5}) {
        SCOPED_TRACE(role);
        for (bool active : {true, false}) {
            Canvas cyanCanvas(140, 50), other(140, 50);
            drawOn(cyanCanvas, RectF(10, 10, 110, 28), ColorRole::cyan, active);
            drawOn(other, RectF(10, 10, 110, 28), static_cast<ColorRole>(role), active);
            EXPECT_TRUE(other.sameAs(cyanCanvas));
        }
    }
    // Amber must differ from cyan, otherwise the equality above would prove nothing.
    Canvas cyanCanvas(140, 50), amberCanvas(140, 50);
    drawOn(cyanCanvas, RectF(10, 10, 110, 28), ColorRole::cyan, true);
    drawOn(amberCanvas, RectF(10, 10, 110, 28), ColorRole::amber, true);
    EXPECT_FALSE(amberCanvas.sameAs(cyanCanvas));
}

// The accent's last stroke is opaque and 2 wide on y + h - 0.8, so the pixel
// row y + h - 1 is pure accent; the body near the top is its gradient.
TEST_F(Button, AccentLineAndBodyGradientPerRole) {
    struct Case {
        ColorRole role;
        bool active;
        Gdiplus::Color accent;
        Gdiplus::Color top, bottom;
    };
    const Case cases[] = {
        {ColorRole::cyan, true, cyan, {32, 86, 91}, {16, 41, 44}},
        {ColorRole::amber, true, amber, {101, 80, 34}, {51, 39, 14}},
        {ColorRole::magenta, true, magenta, {100, 38, 77}, {51, 19, 40}},
        {ColorRole::red, true, red, {100, 42, 42}, {51, 21, 21}},
        {ColorRole::green, true, green, {36, 84, 58}, {17, 43, 28}},
        {ColorRole::green, false, green, {37, 41, 42}, {20, 23, 24}},
    };
    const float x = 10, y = 10, w = 100, h = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role) * 2 + c.active);
        Canvas canvas(130, 60);
        // The empty label keeps glyphs away from column 60, the middle of the button, where the
        // samples are taken.
        drawOn(canvas, RectF(x, y, w, h), c.role, c.active, L"");
        if (c.active) {
            // With y = 10 and h = 30 the stroke covers 38.2 to 40.2, so row 39 lies wholly inside
            // it.
            const auto line = canvas.at(60, static_cast<int>(y + h - 1));
            EXPECT_NEAR(line.r, c.accent.GetR(), 2);
            EXPECT_NEAR(line.g, c.accent.GetG(), 2);
            EXPECT_NEAR(line.b, c.accent.GetB(), 2);
        }
        // Rows are sampled at their centres. Row 20 gives t = 10.5 / 30 = 0.35, so cyan's green
        // channel should be 86 - 0.35 * 45, about 70.
        for (int row : {12, 20}) {
            const double t = (row + 0.5 - y) / h;
            const auto body = canvas.at(60, row);
            EXPECT_EQ(body.a, 255);
            EXPECT_NEAR(body.r, c.top.GetR() + t * (c.bottom.GetR() - c.top.GetR()), 2) << row;
            EXPECT_NEAR(body.g, c.top.GetG() + t * (c.bottom.GetG() - c.top.GetG()), 2) << row;
            EXPECT_NEAR(body.b, c.top.GetB() + t * (c.bottom.GetB() - c.top.GetB()), 2) << row;
        }
    }
}

// Body from y to y + h - 1, its shadow one lower, the 9-wide glow around
// y + h - 0.8 reaching 4.5 below that; the 5-unit clip margin is never hit.
TEST_F(Button, ExtentOfBodyShadowAndGlow) {
    Canvas canvas(140, 70);
    drawOn(canvas, RectF(20, 20, 100, 30), ColorRole::magenta, true);
    const auto box = canvas.inkBounds();
    ASSERT_TRUE(box);
    // Bounds are inclusive: 100 wide from 20 ends at 119. The glow is centred on 49.2 and reaches
    // 53.7, which makes 53 the last row.
    EXPECT_EQ(box->left, 20);
    EXPECT_EQ(box->right, 119);
    EXPECT_EQ(box->top, 20);
    EXPECT_EQ(box->bottom, 53);
    // Row 52 is below both body and shadow, so only the glow colours it: faint in alpha, yet still
    // the accent's hue.
    const auto glow = canvas.at(70, 52);
    EXPECT_GT(glow.a, 0);
    EXPECT_LT(glow.a, 128);
    EXPECT_NEAR(glow.r, magenta.GetR(), 3);
    EXPECT_NEAR(glow.b, magenta.GetB(), 3);
}

}  // namespace
