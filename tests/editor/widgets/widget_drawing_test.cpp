/*
 * Renders single widgets into in-memory canvases and checks the pixels, and tests the helpers that
 * choose a knob angle, a displayed text and a drawing step. The fixture's bridge supplies
 * parameter values and its layout says which popup and node are open. A test changes those first
 * and then asks for the widget, because a Widget is a copy taken when the list was built. Widget
 * coordinates are design units, so tests multiply by the scale to reach a pixel. The knob caches
 * live as long as the fixture, so redraw counts add up within a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <cwchar>
#include <vector>

#include "editor/core/editor_core.h"
#include "editor/graph/editor_geometry.h"
#include "editor/widgets/knob_image_cache.h"
#include "editor/widgets/widget_drawing.h"
#include "editor/widgets/widget_layout.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "editor/support/fake_bridge.h"
#include "support/raster.h"

namespace veyra::kest {
namespace {

using draw::testing::Canvas;
using draw::testing::Pixel;
using testing::FakeBridge;

// Draws widgets of the current layout onto a transparent canvas of the whole
// design space at `scale` pixels per unit.
class WidgetDrawing : public ::testing::Test {
protected:
    // Runs once before the first test of this suite. A plain TEST that draws belongs to another
    // suite and must load the fonts itself.
    static void SetUpTestSuite() { draw::testing::useBuildFonts(); }

    std::vector<Widget> build() {
        std::vector<Widget> out;
        buildWidgetList(bridge, layout, out);
        return out;
    }
    // Rebuilds the whole list on each call, so the result reflects the bridge and layout as they
    // are now. It returns a copy because the list dies with the loop. A missing label records a
    // failure but does not stop the test, which then goes on with a default Widget.
    Widget widget(const std::wstring& label) {
        for (const Widget& w : build())
            if (w.label == label) return w;
        ADD_FAILURE() << "no widget";
        return {};
    }
    // The scale given here should equal the one in the graphics transform, so that the cached
    // bitmap fits the pixels. CachedKnobMatchesTheKnobDrawnDirectly breaks that on purpose by
    // passing 0.
    WidgetPaintState paintState(double scale) {
        return {.bridge = bridge, .knobs = knobs, .pixelScale = scale, .layout = layout, .pointer = pointer,
                .focusId = focusId, .focusVisible = focusVisible};
    }
    // The transform lets drawWidget work in design units. The Graphics object ends with this call,
    // before the test reads any pixel.
    void draw(Canvas& canvas, const Widget& w, double scale) {
        Gdiplus::Graphics g(canvas.context());
        g.SetAntiAlias(true);
        g.ScaleTransform(static_cast<float>(scale), static_cast<float>(scale));
        drawWidget(g, w, paintState(scale));
    }
    // The bridge holds raw values, so the position is converted first. A failed ASSERT leaves only
    // this helper: the test carries on with the old value.
    void setNormalized(std::size_t param, double n) {
        float raw = 0.0f;
        ASSERT_TRUE(normalized_to_raw(param, n, raw));
        bridge.set(param, raw);
    }

    FakeBridge bridge;
    KnobImageCaches knobs;
    LayoutState layout;
    // Far outside the design space, so no widget counts as hovered until a test moves it.
    Gdiplus::PointF pointer{-100.0f, -100.0f};
    std::uint64_t focusId = 0;
    bool focusVisible = false;
};

// The darkest or most opaque pixel inside a design rectangle.
Pixel strongest(const Canvas& c, const Gdiplus::RectF& r, double scale) {
    Pixel best;
    // Below the score of a fully transparent black pixel, which is 0, so an area without ink still
    // yields a pixel with alpha 0.
    int bestScore = -1;
    // There is no clipping to the canvas here, so the scaled rectangle must lie wholly on it.
    for (int y = static_cast<int>(r.Y * scale); y < static_cast<int>((r.Y + r.Height) * scale); ++y) {
        for (int x = static_cast<int>(r.X * scale); x < static_cast<int>((r.X + r.Width) * scale); ++x) {
            const Pixel p = c.at(x, y);
            // Opacity outweighs darkness: opaque white scores 1020 - 255 = 765, while black at
            // alpha 191 scores 764. Among equally opaque pixels the darker one wins, which picks
            // the core of a stroke over its blended edge.
            const int score = p.a * 4 - (p.r + p.g + p.b) / 3;
            if (score > bestScore) {
                bestScore = score;
                best = p;
            }
        }
    }
    return best;
}

// Alpha is not looked at, so callers that care about it check it separately. A tolerance of 0 asks
// for the exact colour.
void expectColour(const Pixel& p, int r, int g, int b, int tolerance = 3) {
    EXPECT_NEAR(p.r, r, tolerance);
    EXPECT_NEAR(p.g, g, tolerance);
    EXPECT_NEAR(p.b, b, tolerance);
}

TEST(KnobAngle, RunsFromLowerLeftThroughTopToLowerRight) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double normalized, angle;
    };
    // The angle is 225 - 270 * n, so 0.1 gives 225 - 27 = 198. Finite values outside 0..1 are
    // clamped to the nearer end. Non-finite values go to the start instead, and that includes
    // positive infinity, which a plain clamp would send to -45.
    for (const Case c : {Case{0.0, 225.0}, Case{0.5, 90.0}, Case{1.0, -45.0}, Case{0.1, 198.0},
                         Case{-0.3, 225.0}, Case{1.7, -45.0}, Case{std::nan(""), 225.0}, Case{inf, 225.0},
                         Case{-inf, 225.0}}) {
        SCOPED_TRACE(c.normalized);
        EXPECT_DOUBLE_EQ(knobAngle(knobPosition(c.normalized)), c.angle);
    }
}

// Where the light pointer pixels between two radii sit around the centre,
// in degrees counter-clockwise from +x with y up.
double pointerAngle(const Canvas& c, Gdiplus::PointF centre, double scale, double inner, double outer) {
    // Offsets are summed instead of angles, since averaging angles fails where they wrap at 180
    // degrees. Only the direction of the sum matters, so it is never divided by the count.
    double sx = 0, sy = 0;
    int count = 0;
    const int top = static_cast<int>((centre.Y - outer) * scale);
    const int bottom = static_cast<int>((centre.Y + outer) * scale) + 1;
    const int left = static_cast<int>((centre.X - outer) * scale);
    const int right = static_cast<int>((centre.X + outer) * scale) + 1;
    // The ring's bounding box is clamped to the canvas, because a knob near an edge may reach past
    // it.
    for (int y = std::max(top, 0); y <= std::min(bottom, c.height() - 1); ++y) {
        for (int x = std::max(left, 0); x <= std::min(right, c.width() - 1); ++x) {
            // The half pixel samples the pixel's centre; without it the measured position would
            // lean towards the top left.
            const double dx = (x + 0.5) / scale - centre.X, dy = (y + 0.5) / scale - centre.Y;
            const double d = std::hypot(dx, dy);
            const Pixel p = c.at(x, y);
            // Keeps nearly opaque pixels inside the ring whose darkest channel is at least 235.
            // That drops the antialiased edges of the pointer and the coloured parts of the knob.
            if (d < inner || d > outer || p.a < 250 || std::min({p.r, p.g, p.b}) < 235) continue;
            sx += dx;
            sy += dy;
            ++count;
        }
    }
    // With no matching pixels atan2(0, 0) would give 0 degrees, which looks like a real answer, so
    // a minimum number of pixels is required.
    EXPECT_GT(count, 10);
    // Canvas y grows downwards, hence the minus sign to get counter-clockwise angles.
    return std::atan2(-sy, sx) * 180.0 / std::numbers::pi;
}

TEST_F(WidgetDrawing, KnobPointersFollowTheNormalizedValue) {
    constexpr double scale = 4.0;
    // The FREQUENCY knob exists only while a node is selected, and it edits the frequency of that
    // node, so this index must match the nodeFreq index set in the loop.
    layout.selectedNode = 1;
    for (const double n : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(n);
        // Depth goes through its cached bitmap; the band's frequency is an
        // overlay knob on the node panel.
        setNormalized(param::kDepth, n);
        setNormalized(layout::nodeFreq[1], n);
        for (const wchar_t* label : {L"DEPTH", L"FREQUENCY"}) {
            const Widget w = widget(label);
            // The design space of 1000 x 614 units at 4 pixels per unit.
            Canvas canvas(4000, 2456);
            draw(canvas, w, scale);
            // The ring must cross the pointer and miss other light parts. The overlay knob uses
            // fixed radii in design units; the standard knob uses fractions of its radius, so
            // DEPTH with radius 57 is searched from 35.34 to 48.45.
            const double inner = w.overlay ? 9.5 : 0.62 * w.radius;
            const double outer = w.overlay ? 14.5 : 0.85 * w.radius;
            const double angle = pointerAngle(canvas, w.centre, scale, inner, outer);
            // atan2 stays within -180..180, so the start angle 225 is measured as -135. The
            // remainder turns that difference of -360 into 0.
            EXPECT_NEAR(std::remainder(angle - knobAngle(n), 360.0), 0.0, 1.5) << (w.overlay ? "overlay" : "standard");
        }
    }
}

// A bridge whose texts carry the left/right wording whatever the stereo mode.
class PlainTextBridge : public FakeBridge {
public:
    // Gives the same text for any parameter, so the test decides exactly what displayText has to
    // reword.
    std::wstring displayValue(std::size_t) const override { return text; }
    std::wstring text;
};

TEST(DisplayText, BalancesSpeakOfMidAndSideUnderMidSide) {
    struct Case {
        std::size_t param;
        float stereoMode;
        const wchar_t* text;
        const wchar_t* shown;
    };
    // Under mid/side only the first "left" and the first "right" are replaced, as the doubled
    // words show. Both the stereo mode and the parameter matter: left/right mode keeps the
    // wording, and so does the stereo link, which is not a balance.
    const Case cases[] = {
        {param::kStereoBalance, 1.0f, L"only left", L"only mid"},
        {param::kLowCutBalance, 1.0f, L"only right", L"only side"},
        {36, 1.0f, L"left 100% | right 50%", L"mid 100% | side 50%"},
        {param::kHighCutBalance, 1.0f, L"left left right right", L"mid left side right"},
        {param::kStereoBalance, 0.0f, L"only left", L"only left"},
        {param::kStereoLink, 1.0f, L"left", L"left"},
    };
    for (const Case& c : cases) {
        PlainTextBridge bridge;
        bridge.text = c.text;
        bridge.set(param::kStereoMode, c.stereoMode);
        EXPECT_EQ(displayText(bridge, c.param), c.shown);
    }
    // The same rewording on the text that FakeBridge itself produces for a balance of 0.
    FakeBridge real;
    real.set(param::kStereoMode, 1.0f);
    real.set(param::kStereoBalance, 0.0f);
    EXPECT_EQ(displayText(real, param::kStereoBalance), L"only mid");
}

TEST_F(WidgetDrawing, HistoryButtonsFadeWhenThereIsNothingToDo) {
    constexpr double scale = 3.0;
    for (const bool available : {false, true}) {
        // Set before widget() is called, because the button's enabled state is fixed when the list
        // is built.
        layout.undoAvailable = available;
        layout.redoAvailable = available;
        for (const wchar_t* label : {L"Undo", L"Redo"}) {
            const Widget w = widget(label);
            Canvas canvas(3000, 1842);
            draw(canvas, w, scale);
            const Pixel p = strongest(canvas, w.rect, scale);
            // The fade is in alpha alone, and the colour check holds for both states. A channel of
            // 113 at alpha 75 also shows that Pixel colours are not premultiplied, since a
            // premultiplied channel could not exceed its alpha.
            EXPECT_EQ(p.a, available ? 255 : 75);
            expectColour(p, 113, 133, 123);
        }
    }
}

TEST_F(WidgetDrawing, SidechainTabIsGreenWhileTheSidechainIsOn) {
    constexpr double scale = 3.0;
    struct Case {
        const char* name;
        float sidechain;
        int popup;
        int fill[3];  // -1: no fill
        int label[3];
    };
    // The two inputs act separately: the open popup decides whether there is a fill, and the
    // sidechain switch decides whether label and fill are green.
    const Case cases[] = {
        {"on, popup closed", 1.0f, 0, {-1, 0, 0}, {24, 138, 60}},
        {"on, popup open", 1.0f, 3, {221, 237, 224}, {24, 138, 60}},
        {"off, popup open", 0.0f, 3, {224, 237, 232}, {0, 123, 131}},
        {"off, popup closed", 0.0f, 0, {-1, 0, 0}, {93, 104, 98}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.set(param::kSidechain, c.sidechain);
        layout.openPopup = c.popup;
        const Widget tab = widget(L"SIDECHAIN");
        Canvas canvas(3000, 1842);
        draw(canvas, tab, scale);
        // Two pixels in from the corner, which is clear of the tab's edge and of its label, so it
        // shows the fill or nothing.
        const Pixel corner =
            canvas.at(static_cast<int>(tab.rect.X * scale) + 2, static_cast<int>(tab.rect.Y * scale) + 2);
        if (c.fill[0] < 0) {
            EXPECT_EQ(corner.a, 0);
            // Without a fill the label is the only ink, so the strongest pixel is the label's full
            // colour.
            const Pixel ink = strongest(canvas, tab.rect, scale);
            EXPECT_EQ(ink.a, 255);
            expectColour(ink, c.label[0], c.label[1], c.label[2]);
        } else {
            expectColour(corner, c.fill[0], c.fill[1], c.fill[2], 0);
            // Over the fill, the label is the pixel farthest from the fill.
            int best = -1;
            Pixel ink;
            for (int y = static_cast<int>(tab.rect.Y * scale); y < (tab.rect.Y + tab.rect.Height) * scale; ++y)
                for (int x = static_cast<int>(tab.rect.X * scale); x < (tab.rect.X + tab.rect.Width) * scale; ++x) {
                    const Pixel p = canvas.at(x, y);
                    // Blended edge pixels lie between fill and label, so the full label colour is
                    // the farthest. For the green pair the distance is 197 + 99 + 164 = 460.
                    const int d = std::abs(p.r - c.fill[0]) + std::abs(p.g - c.fill[1]) + std::abs(p.b - c.fill[2]);
                    if (d > best) {
                        best = d;
                        ink = p;
                    }
                }
            expectColour(ink, c.label[0], c.label[1], c.label[2]);
        }
    }
}

TEST_F(WidgetDrawing, HoveredTabIsHighlightedAndTheTabLabelReadsUpwards) {
    constexpr double scale = 3.0;
    const Widget plain = widget(L"STEREO");
    Canvas before(3000, 1842);
    draw(before, plain, scale);
    // The rotated label stays inside the tab and is taller than wide.
    const auto box = before.inkBounds(128);
    // Fatal, because the box is dereferenced right after.
    ASSERT_TRUE(box.has_value());
    EXPECT_GT(box->bottom - box->top, 2 * (box->right - box->left));
    EXPECT_GE(box->left, plain.rect.X * scale);
    EXPECT_LE(box->right, (plain.rect.X + plain.rect.Width) * scale);

    // In design units, inside the STEREO tab.
    pointer = {200.0f, 100.0f};
    Canvas hovered(3000, 1842);
    // The widget fetched before the pointer moved still works, because hovering is read from the
    // paint state and not from the Widget.
    draw(hovered, plain, scale);
    // Samples pixel (579, 156), well away from the pointer, so the highlight has to fill the tab
    // and not just surround the pointer.
    expectColour(hovered.at(static_cast<int>(193 * scale), static_cast<int>(52 * scale)), 224, 237, 232, 0);
}

TEST_F(WidgetDrawing, FocusBarSitsUnderTheFocusedWidgetOnly) {
    constexpr double scale = 2.0;
    // Selecting a node puts its panel's power button into the list, which the third case needs.
    layout.selectedNode = 0;
    struct Case {
        const wchar_t* label;
        Gdiplus::RectF bar;
        int colour[3];
    };
    // Bars are one design unit high. On the node panel the bar is white, elsewhere it has the
    // accent colour.
    const Case cases[] = {
        {L"DEPTH", {8, 158, 176, 1}, {0, 123, 131}},
        {L"DELTA", {70, 605.5f, 52, 1}, {0, 123, 131}},
        {L"Selected band enabled", {391, 486, 20, 1}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        // Copies each wide character into a char, which is enough for these ASCII labels.
        SCOPED_TRACE(std::string(c.label, c.label + std::wcslen(c.label)));
        const Widget w = widget(c.label);
        for (const bool visible : {false, true}) {
            focusVisible = visible;
            // The id matches in both passes, so focusVisible alone decides whether the bar
            // appears.
            focusId = w.id;
            Canvas canvas(2000, 1228);
            draw(canvas, w, scale);
            // Samples the middle of the bar: for DEPTH x = (8 + 88) * 2 = 192 and y = 158.5 * 2 =
            // 317.
            const Pixel p = canvas.at(static_cast<int>((c.bar.X + c.bar.Width / 2) * scale),
                                      static_cast<int>((c.bar.Y + 0.5f) * scale));
            if (visible) {
                EXPECT_EQ(p.a, 255);
                expectColour(p, c.colour[0], c.colour[1], c.colour[2], 0);
            } else {
                EXPECT_EQ(p.a, 0);
            }
        }
    }
}

TEST_F(WidgetDrawing, EachWidgetIsDrawnInTheStepOfItsPanel) {
    struct Case {
        const char* name;
        int popup, node;
        const wchar_t* label;
        WidgetPass pass;
        bool dark;
    };
    // An open popup or panel claims only its own widgets: the STEREO tab and MIX stay in the main
    // step. Node handles belong to no widget step. The dark style goes with the node panel step.
    const Case cases[] = {
        {"depth", 0, -1, L"DEPTH", WidgetPass::main, false},
        {"handle", 0, -1, L"Band 2", WidgetPass::none, false},
        {"stereo choice", 1, -1, L"M / S", WidgetPass::popup, false},
        {"stereo link", 1, -1, L"STEREO LINK", WidgetPass::popup, false},
        {"tab under popup", 1, -1, L"STEREO", WidgetPass::main, false},
        {"quality field", 2, -1, L"Offline resolution", WidgetPass::popup, false},
        {"sidechain power", 3, -1, L"External sidechain enabled", WidgetPass::popup, false},
        {"sidechain listen", 3, -1, L"Sidechain listen", WidgetPass::popup, false},
        {"band power", 0, 3, L"Selected band enabled", WidgetPass::nodePanel, true},
        {"band listen", 0, 3, L"Selected band listen", WidgetPass::nodePanel, true},
        {"band curve", 0, 3, L"Curve type", WidgetPass::nodePanel, true},
        {"band sens", 0, 3, L"SENS", WidgetPass::nodePanel, true},
        {"cut slope", 0, 5, L"Cut slope", WidgetPass::nodePanel, true},
        {"mix beside panel", 0, 5, L"MIX", WidgetPass::main, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both must be set before widget(), as popup and panel widgets are in the list only while
        // their owner is open.
        layout.openPopup = c.popup;
        layout.selectedNode = c.node;
        const Widget w = widget(c.label);
        EXPECT_EQ(widgetPass(w, c.node, c.popup), c.pass);
        EXPECT_EQ(nodePanelStyle(w, c.node, c.popup), c.dark);
    }
}

TEST_F(WidgetDrawing, KnobBitmapIsRedrawnOnlyWhenWhatItShowsChanges) {
    Canvas canvas(2000, 1228);
    // Fetches the widget anew each time, so a changed value or role reaches the drawing.
    auto drawDepth = [&](double scale) { draw(canvas, widget(L"DEPTH"), scale); };
    struct Step {
        const char* name;
        std::function<void()> change;
        double scale;
        std::size_t redraws;
    };
    // The steps build on one another, and redraws is the running total, not the count for one
    // step. Moving Mode from 1.0 to 0.9 keeps the same role, so nothing is redrawn. Going back to
    // scale 1 costs a redraw because an entry keeps one bitmap, not one per scale.
    const Step steps[] = {
        {"first draw", [] {}, 1.0, 1},
        {"unchanged", [] {}, 1.0, 1},
        {"value", [&] { bridge.set(param::kDepth, 7.0f); }, 1.0, 2},
        {"unchanged again", [] {}, 1.0, 2},
        {"pixel scale", [] {}, 2.0, 3},
        {"role follows Mode", [&] { bridge.set(param::kMode, 1.0f); }, 2.0, 4},
        {"same Mode", [&] { bridge.set(param::kMode, 0.9f); }, 2.0, 4},
        {"back to the first scale", [] {}, 1.0, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        drawDepth(s.scale);
        EXPECT_EQ(knobs.redraws(), s.redraws);
        // Whole device pixels: 3.8 radii rounded up plus a pixel each side.
        const KnobImageEntry& e = knobs.entry(param::kDepth);
        // For DEPTH with radius 57: 216.6 becomes 217 + 2 = 219 at scale 1, and 433.2 becomes 434
        // + 2 = 436 at scale 2.
        EXPECT_EQ(e.bitmap.width(), static_cast<std::uint32_t>(std::ceil(3.8 * 57 * s.scale) + 2));
    }
    // Each knob has its own entry.
    draw(canvas, widget(L"MIX"), 1.0);
    EXPECT_EQ(knobs.redraws(), 6u);
    // DEPTH was last drawn at this scale and value, so drawing MIX in between must not have
    // displaced its bitmap.
    draw(canvas, widget(L"DEPTH"), 1.0);
    EXPECT_EQ(knobs.redraws(), 6u);
}

// Through whole frames: the seven standard knobs of the main panel are drawn
// once, reused while nothing changes and redrawn when the view is resized or
// moves to a screen of another scale.
TEST(KnobBitmapsInFrames, FollowTheWindowSizeAndBackingScale) {
    draw::testing::useBuildFonts();
    FakeBridge bridge;
    EditorCore core(bridge);
    KnobImageCaches& knobs = core.knobCaches();
    struct Step {
        const char* name;
        int width;
        double backing;
        std::size_t redraws;
    };
    // Running totals again, seven more for each full redraw: 7, 14, 21.
    const Step steps[] = {
        {"first frame", 1000, 1.0, 7},  {"same frame", 1000, 1.0, 7},  {"wider view", 1300, 1.0, 14},
        {"same again", 1300, 1.0, 14},  {"backing scale 2", 1300, 2.0, 21},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Unchanged widths skip the call, so the repeated frames involve no resize at all. The
        // height keeps the 1000 : 614 proportion, cut to whole pixels: 1300 gives 798.
        if (s.width != core.viewWidth()) core.resized(s.width, s.width * 614 / 1000);
        ASSERT_NE(core.composeFrame(s.backing), nullptr);
        EXPECT_EQ(knobs.redraws(), s.redraws);
    }
    // Only the RELEASE knob shows this value, so one bitmap is added to the 21.
    bridge.set(param::kRelease, 0.5f);
    ASSERT_NE(core.composeFrame(2.0), nullptr);
    EXPECT_EQ(knobs.redraws(), 22u);
    // Detach releases them all.
    core.detach();
    EXPECT_TRUE(knobs.entry(param::kDepth).bitmap.empty());
}

// The blit lands on whole pixels, so the cached knob looks as if drawn in place.
TEST_F(WidgetDrawing, CachedKnobMatchesTheKnobDrawnDirectly) {
    // 1.5 is the hard case, since design units then fall between pixels.
    for (const double scale : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(scale);
        const Widget w = widget(L"SHARPNESS");
        // At scale 2 this covers only the upper left 750 x 461 design units, which still holds the
        // area compared below.
        Canvas cached(1500, 922);
        draw(cached, w, scale);
        // The same drawing with no usable pixel scale skips the cache.
        Canvas direct(1500, 922);
        {
            Gdiplus::Graphics g(direct.context());
            g.SetAntiAlias(true);
            g.ScaleTransform(static_cast<float>(scale), static_cast<float>(scale));
            // The transform keeps the real scale; only the paint state gets 0, so both drawings
            // have the same size.
            drawWidget(g, w, paintState(0.0));
        }
        int worst = 0;
        for (int y = static_cast<int>(360 * scale); y < static_cast<int>(440 * scale); ++y)
            for (int x = 0; x < static_cast<int>(100 * scale); ++x) {
                const Pixel a = cached.at(x, y), b = direct.at(x, y);
                // Colour differences count in proportion to the lower alpha, because the colour of
                // a nearly transparent pixel is imprecise and hardly visible. A difference of 40
                // at alpha 51 counts as 40 * 51 / 255 = 8.
                worst = std::max({worst, std::abs(a.a - b.a), std::abs(a.r - b.r) * std::min(a.a, b.a) / 255});
            }
        EXPECT_LE(worst, 12);
    }
}

}  // namespace
}  // namespace veyra::kest
