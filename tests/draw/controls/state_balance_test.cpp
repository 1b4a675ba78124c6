/*
 * Runs each drawing call inside a deliberately unusual context and compares the state before and
 * after. The setup nests two saves around a shift, a clip and disabled antialiasing, so a call
 * that resets to defaults is caught as well as one that forgets a restore.
 */
#include <gtest/gtest.h>

#include <functional>

#include "draw/controls/controls.h"
#include "support/raster.h"

namespace {

using namespace veyra::design::win;
using Gdiplus::RectF;
using veyra::draw::testing::Canvas;

// Each call must hand the context back exactly as it found it, at any depth.
TEST(ControlState, EveryCallRestoresItsEntryState) {
    veyra::draw::testing::useBuildFonts();
    // The rows that draw nothing, a button 10 high and a knob of radius 0, cover early exits,
    // where a restore is easily skipped.
    const std::pair<const char*, std::function<void(Gdiplus::Graphics&)>> calls[] = {
        {"button", [](auto& g) { drawButton(g, RectF(5, 5, 90, 30), L"Bypass", ColorRole::red, true); }},
        {"inactive button", [](auto& g) { drawButton(g, RectF(5, 5, 90, 30), L"Solo", ColorRole::green, false); }},
        {"button drawing nothing", [](auto& g) { drawButton(g, RectF(5, 5, 90, 10), L"x", ColorRole::red, true); }},
        {"knob", [](auto& g) { drawKnob(g, 50, 50, 30, 0.7, ColorRole::amber, true); }},
        {"knob drawing nothing", [](auto& g) { drawKnob(g, 50, 50, 0, 0.7, ColorRole::amber, true); }},
        {"text", [](auto& g) { drawText(g, L"Depth", RectF(0, 0, 100, 20), 12, valueColor, true, false); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        Canvas canvas(100, 100);
        Gdiplus::Graphics g(canvas.context());
        g.Save();
        g.TranslateTransform(1.5f, 2.5f);
        g.IntersectClip(RectF(0, 0, 90, 90));
        g.SetAntiAlias(false);
        g.Save();
        cairo_matrix_t before, after;
        cairo_get_matrix(canvas.context(), &before);
        double clipBefore[4], clipAfter[4];
        cairo_clip_extents(canvas.context(), &clipBefore[0], &clipBefore[1], &clipBefore[2],
                           &clipBefore[3]);

        call(g);

        // The two saves made above must both still be open: 3 would mean a missing restore, 1 a
        // restore too many.
        EXPECT_EQ(g.depth(), 2);
        cairo_get_matrix(canvas.context(), &after);
        EXPECT_EQ(after.x0, before.x0);
        EXPECT_EQ(after.y0, before.y0);
        EXPECT_EQ(after.xx, before.xx);
        EXPECT_EQ(after.yy, before.yy);
        cairo_clip_extents(canvas.context(), &clipAfter[0], &clipAfter[1], &clipAfter[2],
                           &clipAfter[3]);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(clipAfter[i], clipBefore[i]);
        EXPECT_EQ(cairo_get_antialias(canvas.context()), CAIRO_ANTIALIAS_NONE);
        // Cairo does not keep the path in its saved state, so a restore would not remove a
        // leftover one; the call has to use up or clear its own path.
        EXPECT_FALSE(cairo_has_current_point(canvas.context()));
        EXPECT_EQ(cairo_status(canvas.context()), CAIRO_STATUS_SUCCESS);
        // The second save came after the shift, so undoing that one alone would leave x0 at 1.5.
        // Reaching 0 shows that both were unwound.
        g.Restore(0);
        cairo_get_matrix(canvas.context(), &after);
        EXPECT_EQ(after.x0, 0.0);
    }
}

}  // namespace
