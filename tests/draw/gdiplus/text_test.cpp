/*
 * Compares drawn and measured text with positions worked out from the font's own metrics. A line
 * box is ascent plus descent high, the baseline lies one ascent below its top, and capitals reach
 * one capital height above the baseline. Measured width carries a third of an em beyond the text
 * itself, which the alignment test takes off again. Ink boxes are inclusive, so a bottom or right
 * edge is the last pixel plus one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "draw/gdiplus/graphics.h"
#include "support/raster.h"

namespace {

using Gdiplus::Color;
using Gdiplus::Font;
using Gdiplus::Graphics;
using Gdiplus::PointF;
using Gdiplus::RectF;
using Gdiplus::StringFormat;
using veyra::draw::testing::Canvas;

// Open Sans, from its font header: 2048 units per em, line ascent 2189 and
// descent 600, capital height 1462.
constexpr double kAscent = 2189.0 / 2048.0;
constexpr double kDescent = 600.0 / 2048.0;
constexpr double kCapHeight = 1462.0 / 2048.0;

// The metric constants hold only for the bundled face, so each test starts by selecting the
// build's fonts.
class Text : public ::testing::Test {
protected:
    void SetUp() override { veyra::draw::testing::useBuildFonts(); }

    const Gdiplus::SolidBrush white_{Color(255, 255, 255)};
};

TEST_F(Text, MeasureEmptyStringIsAThirdEmWideAndOneLineHigh) {
    Canvas canvas(10, 10);
    Graphics g(canvas.context());
    const Font font(L"Segoe UI", 20.0f);
    RectF bounds;
    g.MeasureString(L"", -1, &font, PointF(3, 4), nullptr, &bounds);
    EXPECT_EQ(bounds.X, 3);
    EXPECT_EQ(bounds.Y, 4);
    EXPECT_NEAR(bounds.Width, 20.0 / 3.0, 1e-4);
    // 20 * 2789 / 2048 is about 27.24.
    EXPECT_NEAR(bounds.Height, 20.0 * (kAscent + kDescent), 0.05);
}

TEST_F(Text, MeasureIsLinearInSizeAndIgnoresTheDeviceScale) {
    Canvas canvas(10, 10);
    Graphics g(canvas.context());
    RectF small, big, scaled;
    const Font f10(L"Segoe UI", 10.0f), f40(L"Segoe UI", 40.0f);
    g.MeasureString(L"Sharpness 12.5 dB", -1, &f10, {}, nullptr, &small);
    g.MeasureString(L"Sharpness 12.5 dB", -1, &f40, {}, nullptr, &big);
    g.Save();
    g.ScaleTransform(3, 3);
    g.MeasureString(L"Sharpness 12.5 dB", -1, &f10, {}, nullptr, &scaled);
    g.Restore(0);
    EXPECT_GT(small.Width, 10.0f);
    EXPECT_NEAR(big.Width, 4 * small.Width, 0.01 * big.Width);
    // A width in device pixels would come out three times as large here.
    EXPECT_NEAR(scaled.Width, small.Width, 0.01 * small.Width);
}

TEST_F(Text, LengthCutsTheText) {
    Canvas a(120, 40), b(120, 40);
    const Font font(L"Segoe UI", 20.0f);
    Graphics ga(a.context()), gb(b.context());
    ga.DrawString(L"Hzzz", 2, &font, RectF(0, 0, 120, 40), nullptr, &white_);
    gb.DrawString(L"Hz", -1, &font, RectF(0, 0, 120, 40), nullptr, &white_);
    // Two empty canvases would also match, so ink is required first.
    EXPECT_FALSE(a.blank());
    EXPECT_TRUE(a.sameAs(b));
}

TEST_F(Text, CentredStringLandsCentredOnTheLineBox) {
    Canvas canvas(200, 40);
    Graphics g(canvas.context());
    const float em = 28.0f;
    const Font font(L"Segoe UI", em);
    // The first argument aligns along the line, the second across it; 1 centres.
    const StringFormat centred(1, 1);
    g.DrawString(L"Hz", -1, &font, RectF(0, 0, 200, 40), &centred, &white_);
    const auto ink = canvas.inkBounds();
    ASSERT_TRUE(ink);
    EXPECT_NEAR(ink->centreX(), 100.0, 1.5);
    // With em 28 the line box is 38.13 high, leaving 0.93 above it in the 40 high rectangle. The
    // baseline falls at 0.93 + 29.93 = 30.86 and the capital's top at 30.86 - 19.99 = 10.87.
    const double baseline = (40.0 - em * (kAscent + kDescent)) / 2.0 + em * kAscent;
    EXPECT_NEAR(ink->bottom + 1, baseline, 1.0);
    EXPECT_NEAR(ink->top, baseline - em * kCapHeight, 1.0);
}

// Side bearings cancel between alignments: far sits W - w to the right of
// near and centre half of that, w being the measured typographic width.
TEST_F(Text, AlignmentsOffsetByTheFreeWidth) {
    const float em = 24.0f;
    const Font font(L"Segoe UI", em);
    Canvas probe(10, 10);
    Graphics pg(probe.context());
    RectF measured;
    pg.MeasureString(L"Depth", -1, &font, {}, nullptr, &measured);
    // The measured width includes the em / 3 that even an empty string gets, here 8, so it is
    // removed to leave the text's own width.
    const double free = 300.0 - (measured.Width - em / 3.0);

    int left[3] = {};
    for (int a = 0; a < 3; ++a) {
        Canvas canvas(320, 40);
        Graphics g(canvas.context());
        const StringFormat format(a, 0);
        g.DrawString(L"Depth", -1, &font, RectF(10, 0, 300, 40), &format, &white_);
        // The higher threshold leaves out faint edge pixels, which could shift the box by one.
        const auto ink = canvas.inkBounds(128);
        ASSERT_TRUE(ink);
        left[a] = ink->left;
    }
    EXPECT_NEAR(left[1] - left[0], free / 2.0, 1.0);
    EXPECT_NEAR(left[2] - left[0], free, 1.0);
}

TEST_F(Text, LineAlignmentCentresTheAscentPlusDescentBox) {
    const Font font(L"Segoe UI", 16.0f);
    int top[2] = {};
    for (int line = 0; line < 2; ++line) {
        Canvas canvas(100, 60);
        Graphics g(canvas.context());
        const StringFormat format(0, line);
        g.DrawString(L"Hz", -1, &font, RectF(0, 0, 100, 60), &format, &white_);
        const auto ink = canvas.inkBounds(128);
        ASSERT_TRUE(ink);
        top[line] = ink->top;
    }
    // The rectangle is 60 high and the line box 21.79, so centring moves the ink down by 19.1.
    EXPECT_NEAR(top[1] - top[0], (60.0 - 16.0 * (kAscent + kDescent)) / 2.0, 1.0);
}

TEST_F(Text, ScalesWithTheUserSpace) {
    const Font font(L"Segoe UI", 14.0f);
    Canvas one(120, 40), two(240, 80);
    Graphics g1(one.context()), g2(two.context());
    g2.ScaleTransform(2, 2);
    g1.DrawString(L"Release", -1, &font, RectF(0, 0, 120, 40), nullptr, &white_);
    g2.DrawString(L"Release", -1, &font, RectF(0, 0, 120, 40), nullptr, &white_);
    const auto a = one.inkBounds(128), b = two.inkBounds(128);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(b->left, 2 * a->left, 2);
    // The edge doubles, not the last pixel's index: ink ending in pixel 9 has its edge at 10,
    // which becomes 20, so the last pixel is 19.
    EXPECT_NEAR(b->right + 1, 2 * (a->right + 1), 2);
    EXPECT_NEAR(b->bottom + 1, 2 * (a->bottom + 1), 2);
}

TEST_F(Text, UnusableInputDrawsNothing) {
    Canvas canvas(60, 30);
    Graphics g(canvas.context());
    const Font font(L"Segoe UI", 12.0f);
    const Font nanSize(L"Segoe UI", std::nanf(""));
    const Font negative(L"Segoe UI", -5.0f);
    g.DrawString(L"x", -1, nullptr, RectF(0, 0, 60, 30), nullptr, &white_);
    g.DrawString(L"x", -1, &font, RectF(0, 0, 60, 30), nullptr, nullptr);
    g.DrawString(L"x", -1, &nanSize, RectF(0, 0, 60, 30), nullptr, &white_);
    g.DrawString(L"x", -1, &negative, RectF(0, 0, 60, 30), nullptr, &white_);
    g.DrawString(nullptr, -1, &font, RectF(0, 0, 60, 30), nullptr, &white_);
    EXPECT_TRUE(canvas.blank());
    // A bad size that reached Cairo could leave a lasting error on the context even with nothing
    // drawn.
    EXPECT_EQ(cairo_status(canvas.context()), CAIRO_STATUS_SUCCESS);
}

TEST_F(Text, AddStringPutsTheLineTopAtTheOrigin) {
    const float em = 40.0f;
    Canvas outlined(120, 80), drawn(120, 80);
    {
        Gdiplus::GraphicsPath path;
        const Gdiplus::FontFamily family(L"Segoe UI");
        // The point is the top of the line box, not the baseline, which lies at 10 + 42.75 =
        // 52.75; the capital's top is near 24.2.
        path.AddString(L"H", -1, &family, 0, em, PointF(10, 10), nullptr);
        ASSERT_FALSE(path.empty());
        Graphics g(outlined.context());
        g.FillPath(&white_, &path);
    }
    {
        Graphics g(drawn.context());
        const Font font(L"Segoe UI", em);
        g.DrawString(L"H", -1, &font, RectF(10, 10, 100, 60), nullptr, &white_);
    }
    const auto a = outlined.inkBounds(128), b = drawn.inkBounds(128);
    ASSERT_TRUE(a && b);
    const double baseline = 10.0 + em * kAscent;
    EXPECT_NEAR(a->bottom + 1, baseline, 1.0);
    EXPECT_NEAR(a->top, baseline - em * kCapHeight, 1.0);
    EXPECT_NEAR(a->left, b->left, 1);
    EXPECT_NEAR(a->right, b->right, 1);
    EXPECT_NEAR(a->top, b->top, 1);
    EXPECT_NEAR(a->bottom, b->bottom, 1);
}

}  // namespace
