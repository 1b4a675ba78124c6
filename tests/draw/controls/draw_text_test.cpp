/*
 * Draws short labels and judges them by their pixels: total ink shows the weight of the face, ink
 * bounds show the centring, and a solid pixel shows the colour. The text rectangle is the size of
 * the canvas, so the expected centre is simply half the canvas width.
 */
#include <gtest/gtest.h>

#include "draw/controls/controls.h"
#include "support/raster.h"

namespace {

using namespace veyra::design::win;
using Gdiplus::RectF;
using veyra::draw::testing::Canvas;

class ControlText : public ::testing::Test {
protected:
    void SetUp() override { veyra::draw::testing::useBuildFonts(); }
};

// Adds up alpha as a measure of stroke weight. Sums are comparable only for the same text at the
// same size.
long inkSum(const Canvas& c) {
    long sum = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) sum += c.at(x, y).a;
    return sum;
}

void drawOn(Canvas& c, const wchar_t* text, bool light, bool bold) {
    Gdiplus::Graphics g(c.context());
    drawText(g, text, RectF(0, 0, 160, 40), 18.0f, labelColor, light, bold);
}

TEST_F(ControlText, FacesFollowLightAndBoldWithBoldWinning) {
    Canvas lightOnly(160, 40), regular(160, 40), bold(160, 40), both(160, 40);
    drawOn(lightOnly, L"Attack", true, false);
    drawOn(regular, L"Attack", false, false);
    drawOn(bold, L"Attack", false, true);
    drawOn(both, L"Attack", true, true);
    EXPECT_LT(inkSum(lightOnly), inkSum(regular));
    EXPECT_LT(inkSum(regular), inkSum(bold));
    // With both flags set the picture must be identical to bold alone, not merely as heavy.
    EXPECT_TRUE(both.sameAs(bold));
}

TEST_F(ControlText, CentredInTheRectangleInTheGivenColour) {
    Canvas canvas(160, 40);
    drawOn(canvas, L"Mix", false, false);
    const auto ink = canvas.inkBounds();
    ASSERT_TRUE(ink);
    EXPECT_NEAR(ink->centreX(), 80.0, 1.5);
    // The threshold of 250 leaves out soft edge pixels, whose colour is less exact. Sampling the
    // box's corner relies on a first letter with a solid top-left corner, as M has; a round letter
    // would leave it empty.
    const auto box = canvas.inkBounds(250);
    ASSERT_TRUE(box);
    const auto solid = canvas.at(box->left, box->top);
    EXPECT_NEAR(solid.r, labelColor.GetR(), 3);
    EXPECT_NEAR(solid.b, labelColor.GetB(), 3);
}

TEST_F(ControlText, NullTextDrawsNothing) {
    Canvas canvas(160, 40);
    drawOn(canvas, nullptr, false, false);
    EXPECT_TRUE(canvas.blank());
}

}  // namespace
