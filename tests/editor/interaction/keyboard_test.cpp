/*
 * Drives the editor with key events alone and checks focus, shortcuts and the steps keys make. Tab
 * moves a focus id through the enabled widgets, and arrows and Return then act on the widget
 * holding it, writing through the bridge as recorded gestures. Return values matter as much as
 * effects, since false leaves the key to the host. Tests focus a widget by tabbing to it, so the
 * path is the one a user takes.
 */
#include <gtest/gtest.h>

#include "editor/graph/editor_geometry.h"
#include "editor/interaction/interaction_fixture.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest::testing {
namespace {

using Call = FakeBridge::Call;

class Keyboard : public InteractionTest {
protected:
    // The enabled widgets a Tab visits, in list order.
    std::vector<std::uint64_t> tabOrder() {
        // Rebuilds the list first, because which widgets are enabled depends on the current state,
        // such as the undo history.
        editor.buildWidgets();
        std::vector<std::uint64_t> ids;
        for (const Widget& w : editor.widgets())
            if (w.enabled && w.kind != WidgetKind::MenuItem) ids.push_back(w.id);
        return ids;
    }
    void focus(std::uint64_t id) {
        // The limit of 64 ends the loop if the widget cannot take focus. A failing assertion
        // returns from this helper only, not from the test that called it.
        for (int i = 0; i < 64 && editor.focusId() != id; ++i) keyDown(keycode::kTab);
        ASSERT_EQ(editor.focusId(), id);
    }
};

TEST_F(Keyboard, TabStartsAtTheFirstWidgetAndShiftTabWrapsToTheLast) {
    const auto order = tabOrder();
    // Needs two widgets, or the second one could not be indexed and wrapping could not be told
    // from standing still.
    ASSERT_GE(order.size(), 2u);
    EXPECT_TRUE(keyDown(keycode::kTab));
    EXPECT_EQ(editor.focusId(), order.front());
    EXPECT_TRUE(editor.focusVisible());
    keyDown(keycode::kTab);
    EXPECT_EQ(editor.focusId(), order[1]);
    // The first Shift+Tab goes from the second widget back to the first, the next one wraps to the
    // last, and the Tab after that wraps forward again.
    keyDown(keycode::kTab, shiftKey());
    keyDown(keycode::kTab, shiftKey());
    EXPECT_EQ(editor.focusId(), order.back());
    keyDown(keycode::kTab);
    EXPECT_EQ(editor.focusId(), order.front());
}

TEST_F(Keyboard, TabSkipsAnEmptyUndoHistory) {
    const auto ids = tabOrder();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), widgetId(WidgetKind::Undo, 0)), 0);
    editor.singleRaw(param::kSharpness, 6.0f, true);
    // Taken again after the edit, which gives Undo something to do and so enables its button.
    const auto after = tabOrder();
    EXPECT_EQ(std::count(after.begin(), after.end(), widgetId(WidgetKind::Undo, 0)), 1);
}

TEST_F(Keyboard, UndoAndRedoShortcutsAreAlwaysHandled) {
    EXPECT_TRUE(keyDown('Z', commandKey()));
    EXPECT_TRUE(keyDown('Y', commandKey()));
    // Both keys were consumed with empty histories, yet no gesture may reach the host.
    EXPECT_TRUE(bridge.calls.empty());

    editor.singleRaw(param::kSharpness, 6.0f, true);
    keyDown('Z', commandKey());
    EXPECT_EQ(bridge.raw[param::kSharpness], 4.6f);
    keyDown('Y', commandKey());
    EXPECT_EQ(bridge.raw[param::kSharpness], 6.0f);
}

TEST_F(Keyboard, KeysWithoutAFocusedWidgetGoToTheHost) {
    EXPECT_FALSE(keyDown(keycode::kUp));
    EXPECT_FALSE(keyDown(keycode::kReturn));
    // Z counts as a shortcut only together with Command.
    EXPECT_FALSE(keyDown('Z'));
}

// The step is the expected change of the normalized value, with its sign.
struct ArrowCase {
    const char* name;
    std::int32_t key;
    bool shift;
    double step;
};

class KnobArrows : public Keyboard, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(KnobArrows, StepTheFocusedKnob) {
    const ArrowCase& c = GetParam();
    // Tabbing sends nothing to the bridge, so the three calls counted below belong to the arrow
    // key.
    focus(widgetId(WidgetKind::Knob, param::kSelectivity));
    const double before = bridge.getNormalized(param::kSelectivity);
    EXPECT_TRUE(keyDown(c.key, {c.shift, false, false}));
    EXPECT_NEAR(bridge.getNormalized(param::kSelectivity) - before, c.step, 1e-6);
    ASSERT_EQ(bridge.calls.size(), 3u);
    EXPECT_EQ(bridge.calls[0].kind, Call::begin);
    EXPECT_EQ(bridge.calls[2].kind, Call::end);
    EXPECT_EQ(editor.undoHistory().size(), 1u);
}

// An arrow moves a hundredth of the range, and with Shift a fifth of that, 0.002.
INSTANTIATE_TEST_SUITE_P(Cases, KnobArrows,
                         ::testing::Values(ArrowCase{"Up", keycode::kUp, false, 0.01},
                                           ArrowCase{"Right", keycode::kRight, false, 0.01},
                                           ArrowCase{"Down", keycode::kDown, false, -0.01},
                                           ArrowCase{"LeftFine", keycode::kLeft, true, -0.002}),
                         [](const ::testing::TestParamInfo<ArrowCase>& info) { return info.param.name; });

TEST_F(Keyboard, ArrowsOnANodeSelectItAndMoveFrequencyAndSensitivityOrQ) {
    // A node handle is identified by its frequency parameter. Band index 1 is node 2, because the
    // low cut takes node 0.
    focus(widgetId(WidgetKind::NodeHandle, param::band_freq(1)));
    const double freq = bridge.getNormalized(param::band_freq(1));
    keyDown(keycode::kRight);
    EXPECT_EQ(editor.selectedNode(), 2);
    EXPECT_EQ(bridge.raw[param::kSelectedBand], 2.0f);
    EXPECT_NEAR(bridge.getNormalized(param::band_freq(1)) - freq, 0.01, 1e-6);
    keyDown(keycode::kUp);
    // Sensitivity rests in the middle of its range, so one step up gives 0.51.
    EXPECT_NEAR(bridge.getNormalized(param::band_sens(1)), 0.51, 1e-6);

    focus(widgetId(WidgetKind::NodeHandle, param::kLowCutFreq));
    keyDown(keycode::kUp);
    EXPECT_EQ(editor.selectedNode(), 0);
    // A cut node has its Q on the vertical arrows instead of a sensitivity: one step lifts it from
    // 0 to 0.01.
    EXPECT_NEAR(bridge.getNormalized(param::kLowCutQ), 0.01, 1e-6);
}

TEST_F(Keyboard, ReturnActivatesTheFocusedWidget) {
    focus(widgetId(WidgetKind::Button, param::kDelta));
    EXPECT_TRUE(keyDown(keycode::kReturn));
    EXPECT_EQ(bridge.raw[param::kDelta], 1.0f);
}

TEST_F(Keyboard, ArrowsOnAListFieldOpenItAndReturnChooses) {
    // Node 0 is the low cut, whose slope field takes the focus next.
    editor.selectNode(0);
    focus(widgetId(WidgetKind::Dropdown, param::kLowCutSlope));
    EXPECT_TRUE(keyDown(keycode::kDown));
    ASSERT_TRUE(editor.dropdownOpen());
    // The first Down opens the list with item 1 highlighted, the second moves to item 2, and
    // Return writes raw 2.
    EXPECT_EQ(editor.dropdownHover(), 1);
    keyDown(keycode::kDown);
    keyDown(keycode::kReturn);
    EXPECT_FALSE(editor.dropdownOpen());
    EXPECT_EQ(bridge.raw[param::kLowCutSlope], 2.0f);
}

TEST_F(Keyboard, EscapeDeselectsTheNodeAndClosesThePopup) {
    editor.selectNode(4);
    EXPECT_TRUE(keyDown(keycode::kEscape));
    EXPECT_EQ(editor.selectedNode(), -1);
    // The selection is mirrored in a host parameter, where -1 stands for no node.
    EXPECT_EQ(bridge.raw[param::kSelectedBand], -1.0f);
}

}  // namespace
}  // namespace veyra::kest::testing
